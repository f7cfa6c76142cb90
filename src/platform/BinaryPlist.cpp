/*
 * Reads and writes binary property lists as a flat table of objects. The reader checks the header
 * and the 32-byte trailer, then walks the offset table and decodes each object into its own Object
 * slot. Containers keep only indices, each checked against the object count. The writer keeps each
 * distinct object once, as its encoded marker, an optional shared data payload and its references.
 * finish() then lays the objects out in index order, followed by the offset table and a trailer
 * holding the widths the reader takes back from it, with all multi-byte numbers big-endian.
 */
#include "platform/BinaryPlist.h"

#include "platform/Graphemes.h"

#include <QBitArray>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace BinaryPlist {

namespace {

// The trailer holds 6 unused bytes, the offset and reference widths, then the object count, the
// top index and the offset table's position as 8-byte values.
constexpr qsizetype kTrailerSize = 32;
constexpr qsizetype kMaxFileSize = qsizetype(512) * 1024 * 1024;
// Data values of this size or more are deduplicated by buffer address rather than by content; see
// addData().
constexpr qsizetype kLargeData = 64 * 1024;

// Folds `size` bytes, most significant first, into one value; every caller keeps size at most 8.
// Example: bytes 01 02 give 0x0102.
quint64 readBigEndian(const uchar* p, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | p[i];
    return value;
}

// Decodes one file held in memory; m_data points into the caller's QByteArray, which must outlive
// the Reader, and m_charged is never reset between calls.
class Reader {
public:
    explicit Reader(const QByteArray& bytes)
        : m_data(reinterpret_cast<const uchar*>(bytes.constData()))
        , m_size(bytes.size())
    {
    }

    std::optional<Document> read()
    {
        // The 8-byte magic plus the trailer are the least a file can hold.
        if (m_size < 8 + kTrailerSize || m_size > kMaxFileSize || std::memcmp(m_data, "bplist00", 8) != 0)
            return std::nullopt;
        const uchar* trailer = m_data + m_size - kTrailerSize;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        const quint64 count = readBigEndian(trailer + 8, 8);
        const quint64 top = readBigEndian(trailer + 16, 8);
        const quint64 tableOffset = readBigEndian(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return std::nullopt;
        // tableEnd is where the trailer starts, and the offset table must fit between tableOffset
        // and it. Example: a 100-byte file has tableEnd 68; with tableOffset 60 and 1-byte
        // offsets, at most 8 objects fit.
        const quint64 tableEnd = quint64(m_size - kTrailerSize);
        if (count == 0 || top >= count || tableOffset < 8 || tableOffset > tableEnd
            || count > (tableEnd - tableOffset) / m_offsetSize)
            return std::nullopt;
        // Objects must lie before the offset table; every bounds check in readObject and readRefs
        // uses this end, not the file size.
        m_objectAreaEnd = qsizetype(tableOffset);
        m_count = count;

        Document document;
        // top < count was checked above, so topObject() indexes a real slot, and count is bounded
        // by the table length, well below 2^32.
        document.top = quint32(top);
        document.objects.resize(qsizetype(count));
        const uchar* table = m_data + tableOffset;
        // Writers give every object its own bytes; offsets shared by many objects would let a small
        // file stand for millions of objects.
        QBitArray used(m_objectAreaEnd);
        for (quint64 i = 0; i < count; ++i) {
            const quint64 offset = readBigEndian(table + i * m_offsetSize, m_offsetSize);
            // Offsets below 8 fall in the magic; since offset < m_objectAreaEnd, the marker byte
            // readObject reads first is always in bounds.
            if (offset < 8 || offset >= quint64(m_objectAreaEnd) || used.testBit(qsizetype(offset)))
                return std::nullopt;
            used.setBit(qsizetype(offset));
            // One bad object fails the whole document, so no partly read result is returned.
            if (!readObject(qsizetype(offset), document.objects[qsizetype(i)]))
                return std::nullopt;
        }
        return document;
    }

private:
    // Every file byte that an object's payload takes is charged here. Objects that overlap in the
    // file (which no writer produces) thus cannot multiply memory far beyond the file's own size.
    bool charge(qsizetype bytes)
    {
        // Example: a 1000-byte file may charge at most 1000 bytes in total across strings, data
        // and reference lists; one byte more fails.
        m_charged += bytes;
        return m_charged <= m_size;
    }

    // Small lengths sit in the marker's low nibble; 0xF means an integer object follows with the
    // real length. Example: 5F 10 20 gives a length of 32, with pos left after the 20.
    bool readLength(qsizetype& pos, int nibble, quint64& length)
    {
        if (nibble != 0xF) {
            length = quint64(nibble);
            return true;
        }
        if (pos >= m_objectAreaEnd)
            return false;
        const uchar marker = m_data[pos++];
        if ((marker & 0xF0) != 0x10)
            return false;
        // The integer's low nibble is log2 of its width; widths above 8 bytes are refused.
        const int size = 1 << (marker & 0x0F);
        if (size > 8 || pos + size > m_objectAreaEnd)
            return false;
        length = readBigEndian(m_data + pos, size);
        pos += size;
        return true;
    }

    // The division-form check keeps count * m_refSize from overflowing before it is compared with
    // the bytes left. Each reference must name an existing object, so later lookups by index stay
    // inside the table.
    bool readRefs(qsizetype pos, quint64 count, QList<quint32>& refs)
    {
        if (count > quint64(m_objectAreaEnd - pos) / m_refSize || !charge(qsizetype(count) * m_refSize))
            return false;
        refs.resize(qsizetype(count));
        const uchar* p = m_data + pos;
        for (quint64 i = 0; i < count; ++i, p += m_refSize) {
            const quint64 ref = readBigEndian(p, m_refSize);
            if (ref >= m_count)
                return false;
            refs[qsizetype(i)] = quint32(ref);
        }
        return true;
    }

    bool readObject(qsizetype pos, Object& object)
    {
        // The high nibble selects the type; the low nibble carries a width or a length.
        const uchar marker = m_data[pos++];
        const int high = marker >> 4;
        const int low = marker & 0x0F;
        switch (high) {
        case 0x0:
            // 0x08 is false and 0x09 true; 0x00 null and 0x0F fill both read as null, and other
            // 0x0 markers are refused.
            if (marker == 0x08 || marker == 0x09) {
                object.type = Object::Type::boolean;
                object.boolean = marker == 0x09;
                return true;
            }
            object.type = Object::Type::null;
            return marker == 0x00 || marker == 0x0F;
        case 0x1: {
            // Example: marker 0x13 gives an 8-byte integer and 0x14 a 16-byte one; wider ones are
            // refused.
            const int size = 1 << low;
            if (size > 16 || pos + size > m_objectAreaEnd)
                return false;
            object.type = Object::Type::integer;
            // 16-byte integers hold values beyond 64 bits only in their high half; keep the low half.
            const int used = size == 16 ? 8 : size;
            // Widths below 8 are zero-extended, so 1-, 2- and 4-byte integers never come out
            // negative; an 8-byte FF..FF becomes -1.
            object.integer = qint64(readBigEndian(m_data + pos + (size - used), used));
            return true;
        }
        case 0x2:
        case 0x3: {
            // Accepts 0x22 (4-byte float), 0x23 (8-byte double) and 0x33 (date as an 8-byte
            // double); every other 0x2 or 0x3 marker fails.
            if ((high == 0x3 && low != 3) || (low != 2 && low != 3))
                return false;
            const int size = 1 << low;
            if (pos + size > m_objectAreaEnd)
                return false;
            const quint64 raw = readBigEndian(m_data + pos, size);
            if (size == 4) {
                // memcpy reinterprets the 32 bits as a float rather than converting the integer;
                // the float is then widened to double.
                float f;
                const quint32 r32 = quint32(raw);
                std::memcpy(&f, &r32, 4);
                object.real = f;
            } else {
                std::memcpy(&object.real, &raw, 8);
            }
            object.type = high == 0x3 ? Object::Type::date : Object::Type::real;
            return true;
        }
        case 0x4:
        case 0x5:
        case 0x6: {
            quint64 length = 0;
            if (!readLength(pos, low, length))
                return false;
            // UTF-16 strings (0x6) count their length in 16-bit units, so their byte size is twice
            // the length; dividing the room left by unit keeps length * unit from overflowing.
            const quint64 unit = high == 0x6 ? 2 : 1;
            if (length > quint64(m_objectAreaEnd - pos) / unit || !charge(qsizetype(length * unit)))
                return false;
            const char* start = reinterpret_cast<const char*>(m_data + pos);
            if (high == 0x4) {
                object.type = Object::Type::data;
                object.data = QByteArray(start, qsizetype(length));
            } else if (high == 0x5) {
                object.type = Object::Type::string;
                // 0x5 strings are taken byte for byte as Latin-1.
                object.string = QString::fromLatin1(start, qsizetype(length));
            } else {
                object.type = Object::Type::string;
                object.string.resize(qsizetype(length));
                // Units are converted from big-endian straight into the string's buffer, then lone
                // surrogates become U+FFFD, as Writer::addString also does.
                qFromBigEndian<char16_t>(start, qsizetype(length), object.string.data());
                object.string = withoutLoneSurrogates(object.string);
            }
            return true;
        }
        case 0x8: {
            // The low nibble is the width minus one: 0x80 reads one byte, 0x87 eight.
            const int size = low + 1;
            if (size > 8 || pos + size > m_objectAreaEnd)
                return false;
            object.type = Object::Type::uid;
            const quint64 value = readBigEndian(m_data + pos, size);
            if (value > quint64(std::numeric_limits<qint64>::max()))
                return false;
            object.integer = qint64(value);
            return true;
        }
        case 0xA:
        case 0xB:
        case 0xC:
        case 0xD: {
            quint64 count = 0;
            if (!readLength(pos, low, count))
                return false;
            if (high == 0xD) {
                // A dict's length counts entries, each a key and a value reference; the cap keeps
                // the doubled count a valid list size. Example: length 3 becomes 6 refs, keys
                // first.
                if (count > quint64(std::numeric_limits<qint32>::max()) / 2)
                    return false;
                count *= 2;
            }
            // 0xA is an array, 0xB and 0xC both read as a set, 0xD a dict.
            object.type = high == 0xD ? Object::Type::dict : high == 0xA ? Object::Type::array : Object::Type::set;
            return readRefs(pos, count, object.refs);
        }
        default:
            return false;
        }
    }

    const uchar* m_data;
    qsizetype m_size;
    qsizetype m_objectAreaEnd = 0;
    quint64 m_count = 0;
    int m_offsetSize = 0;
    int m_refSize = 0;
    qsizetype m_charged = 0;
};

// Smallest of 1, 2, 4 or 8 bytes that holds value. Example: 300 needs 2.
int bytesFor(quint64 value)
{
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    if (value <= 0xFFFFFFFFu)
        return 4;
    return 8;
}

void appendBigEndian(QByteArray& out, quint64 value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

void appendIntegerBody(QByteArray& out, quint64 value)
{
    const int size = bytesFor(value);
    // The low nibble is log2 of the width (1→0, 2→1, 4→2, 8→3), which readObject decodes as 1 <<
    // low.
    out.append(char(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3)));
    appendBigEndian(out, value, size);
}

void appendMarker(QByteArray& out, int type, quint64 length)
{
    // Lengths up to 14 fit the nibble; larger ones write 0xF and an integer object for readLength.
    // Example: type 5 with length 20 gives 5F 10 14.
    if (length < 15) {
        out.append(char((type << 4) | int(length)));
    } else {
        out.append(char((type << 4) | 0xF));
        appendIntegerBody(out, length);
    }
}

} // namespace

// Scans keys in order and returns the value of the first string key equal to `key`; non-string
// keys are skipped.
std::optional<quint32> Document::lookup(const Object& dict, QStringView key) const
{
    if (dict.type != Object::Type::dict)
        return std::nullopt;
    const qsizetype n = dict.dictSize();
    for (qsizetype i = 0; i < n; ++i) {
        const Object& k = objects[dict.dictKey(i)];
        if (k.type == Object::Type::string && k.string == key)
            return dict.dictValue(i);
    }
    return std::nullopt;
}

std::optional<Document> read(const QByteArray& bytes)
{
    return Reader(bytes).read();
}

// Scalars are deduplicated by their complete encoded bytes, so integer 1 and boolean true stay
// apart by their markers. Each new object appends to all three lists so their indices stay in
// step.
quint32 Writer::addScalar(QByteArray encoded)
{
    const auto found = m_scalars.constFind(encoded);
    if (found != m_scalars.cend())
        return *found;
    const quint32 index = quint32(m_encoded.size());
    m_scalars.insert(encoded, index);
    m_encoded.append(std::move(encoded));
    m_payload.append(QByteArray());
    m_refs.append(QList<quint32>());
    return index;
}

quint32 Writer::addString(const QString& value)
{
    QByteArray out;
    bool ascii = true;
    // Text wholly below U+0080 is written as a one-byte 0x5 string; anything else goes out as
    // UTF-16 (0x6).
    for (QChar c : value) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        appendMarker(out, 0x5, quint64(value.size()));
        out += value.toLatin1();
    } else {
        // Replacing lone surrogates keeps the UTF-16 length, so the marker's length matches the 2
        // * size bytes written after it.
        const QString text = withoutLoneSurrogates(value);
        appendMarker(out, 0x6, quint64(text.size()));
        const qsizetype start = out.size();
        out.resize(start + text.size() * 2);
        qToBigEndian<char16_t>(text.constData(), text.size(), out.data() + start);
    }
    return addScalar(std::move(out));
}

quint32 Writer::addInteger(qint64 value)
{
    QByteArray out;
    // Negative values always take the 8-byte form 0x13 holding their two's complement bits, which
    // readObject reads back as the same qint64; others take the smallest width.
    if (value < 0) {
        out.append(char(0x13));
        appendBigEndian(out, quint64(value), 8);
    } else {
        appendIntegerBody(out, quint64(value));
    }
    return addScalar(std::move(out));
}

quint32 Writer::addReal(double value)
{
    QByteArray out;
    out.append(char(0x23));
    quint64 raw;
    std::memcpy(&raw, &value, 8);
    appendBigEndian(out, raw, 8);
    return addScalar(std::move(out));
}

quint32 Writer::addBoolean(bool value)
{
    return addScalar(QByteArray(1, value ? char(0x09) : char(0x08)));
}

quint32 Writer::addData(const QByteArray& value)
{
    // Pictures travel as data objects of megabytes: keep one shared reference, copy once in finish().
    // Large values are known by their buffer, so that their bytes are not read for a hash at every
    // save; the same picture is one shared buffer wherever a page holds it.
    const bool large = value.size() >= kLargeData;
    // A hit by address also needs the stored payload's size to match, since the address alone is
    // the key.
    if (large) {
        if (const auto found = m_largeData.constFind(value.constData()); found != m_largeData.cend() && m_payload[*found].size() == value.size())
            return *found;
    } else if (const auto found = m_data.constFind(value); found != m_data.cend()) {
        return *found;
    }
    QByteArray head;
    // Only the marker goes into m_encoded; the value itself waits in m_payload until finish()
    // appends it.
    appendMarker(head, 0x4, quint64(value.size()));
    const quint32 index = quint32(m_encoded.size());
    m_encoded.append(head);
    m_payload.append(value);
    m_refs.append(QList<quint32>());
    if (large)
        m_largeData.insert(value.constData(), index);
    else
        m_data.insert(value, index);
    return index;
}

quint32 Writer::addUid(quint32 value)
{
    QByteArray out;
    const int size = bytesFor(value);
    // 0x80 plus the width minus one, the form readObject's case 0x8 expects.
    out.append(char(0x80 | (size - 1)));
    appendBigEndian(out, value, size);
    return addScalar(std::move(out));
}

// Containers are deduplicated by their reference list within the given map, so an array and a dict
// with the same refs stay distinct. The marker carries count now; the refs are written only in
// finish(), once the reference width is known.
quint32 Writer::addContainer(int type, quint64 count, const QList<quint32>& refs, QHash<QList<quint32>, quint32>& known)
{
    const auto found = known.constFind(refs);
    if (found != known.cend())
        return *found;
    QByteArray head;
    appendMarker(head, type, count);
    const quint32 index = quint32(m_encoded.size());
    m_encoded.append(head);
    m_payload.append(QByteArray());
    m_refs.append(refs);
    known.insert(refs, index);
    return index;
}

quint32 Writer::addArray(const QList<quint32>& elements)
{
    return addContainer(0xA, quint64(elements.size()), elements, m_arrays);
}

quint32 Writer::addDict(const QList<quint32>& keys, const QList<quint32>& values)
{
    Q_ASSERT(keys.size() == values.size());
    // keys + values gives the keys-then-values layout that dictKey and dictValue read; the marker
    // counts entries, not refs.
    return addContainer(0xD, quint64(keys.size()), keys + values, m_dicts);
}

QByteArray Writer::finish(quint32 top) const
{
    const qsizetype count = m_encoded.size();
    // References must reach index count - 1. Example: 300 objects need 2-byte refs.
    const int refSize = bytesFor(quint64(count > 0 ? count - 1 : 0));
    qsizetype total = 8;
    for (qsizetype i = 0; i < count; ++i)
        total += m_encoded[i].size() + m_payload[i].size() + m_refs[i].size() * refSize;
    QByteArray out;
    out.reserve(total + count * 8 + 32);
    out += "bplist00";
    QList<quint64> offsets;
    offsets.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        // Offsets rise with the index, so the last one is the largest and sets offsetSize.
        offsets.append(quint64(out.size()));
        out += m_encoded[i];
        out += m_payload[i];
        for (quint32 ref : m_refs[i])
            appendBigEndian(out, ref, refSize);
    }
    const quint64 tableOffset = quint64(out.size());
    const int offsetSize = bytesFor(offsets.isEmpty() ? 0 : offsets.last());
    for (quint64 offset : offsets)
        appendBigEndian(out, offset, offsetSize);
    // Trailer fields in the order Reader::read takes them: 6 unused bytes, the two widths, then
    // count, top and the table offset.
    out.append(QByteArray(6, '\0'));
    out.append(char(offsetSize));
    out.append(char(refSize));
    appendBigEndian(out, quint64(count), 8);
    appendBigEndian(out, top, 8);
    appendBigEndian(out, tableOffset, 8);
    return out;
}

} // namespace BinaryPlist
