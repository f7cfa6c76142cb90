/*
 * Encodes bytes as Base64 by sizing the output once and then writing four characters for every
 * three input bytes straight into the buffer. One or two leftover bytes produce a final padded
 * group. encodeBase64 is appendBase64 into an empty array.
 */
#include "platform/Base64.h"

QByteArray encodeBase64(const QByteArray& bytes)
{
    QByteArray out;
    appendBase64(out, bytes);
    return out;
}

void appendBase64(QByteArray& out, const QByteArray& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    const qsizetype start = out.size();
    // Existing contents of out stay in front, and the new size holds every group. Example: 5 bytes
    // need (5 + 2) / 3 * 4 = 8 characters.
    out.resize(start + (size + 2) / 3 * 4);
    char* o = out.data() + start;
    qsizetype i = 0;
    for (; i + 3 <= size; i += 3) {
        // Three bytes form a 24-bit value that is split into four 6-bit indices into the alphabet.
        const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        o[0] = alphabet[v >> 18];
        o[1] = alphabet[(v >> 12) & 63];
        o[2] = alphabet[(v >> 6) & 63];
        o[3] = alphabet[v & 63];
        o += 4;
    }
    // One leftover byte gives two characters plus "==", and two leftover bytes give three
    // characters plus "=".
    if (const qsizetype rest = size - i) {
        const unsigned v = unsigned(in[i]) << 16 | (rest == 2 ? unsigned(in[i + 1]) << 8 : 0u);
        o[0] = alphabet[v >> 18];
        o[1] = alphabet[(v >> 12) & 63];
        o[2] = rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        o[3] = '=';
    }
}
