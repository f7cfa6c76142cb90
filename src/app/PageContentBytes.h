#pragma once

#include <QByteArray>

#include <memory>

// The bytes of a page's content. Pages read from the store keep their stored Base64 text, a slice
// of the stored document, until something asks for the bytes: a start then decodes no page it
// does not show, and a save writes an untouched page back exactly as it was read. Decoded bytes
// are kept and shared by every copy of the page. Main thread only, like the pages themselves.
class PageContentBytes {
public:
    PageContentBytes() = default;
    PageContentBytes(const QByteArray& bytes) // NOLINT: stands for its bytes wherever they are assigned
        : m_bytes(bytes)
    {
    }

    // `length` characters at `offset` in `document`, already checked to be standard Base64.
    static PageContentBytes fromStoredBase64(const QByteArray& document, qsizetype offset, qsizetype length);

    const QByteArray& bytes() const;
    operator const QByteArray&() const { return bytes(); } // NOLINT: reads as its bytes
    bool isEmpty() const;
    // True while the bytes are still the stored text, not yet decoded.
    bool isUndecoded() const { return m_stored && !m_stored->decoded; }
    // The first `count` bytes (fewer when there are fewer); decodes only those.
    QByteArray leadingBytes(qsizetype count) const;

    // The Base64 text of the bytes: the stored text as it stands, or the encoding of new bytes.
    qsizetype base64Size() const;
    void appendBase64(QByteArray& out) const;

    friend bool operator==(const PageContentBytes& a, const QByteArray& b) { return a.bytes() == b; }
    friend bool operator==(const PageContentBytes& a, const PageContentBytes& b) { return a.bytes() == b.bytes(); }

private:
    struct Stored {
        QByteArray document;
        qsizetype offset = 0;
        qsizetype length = 0;
        std::unique_ptr<QByteArray> decoded;
    };

    QByteArrayView storedText() const;

    QByteArray m_bytes;
    std::shared_ptr<Stored> m_stored;
};
