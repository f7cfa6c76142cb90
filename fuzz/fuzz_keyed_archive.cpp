#include "platform/BinaryPlist.h"
#include "platform/KeyedArchive.h"

#include <cstdint>
#include <cstdlib>

// Property list and archive graph from arbitrary bytes. Whatever decodes must encode, and decode
// again to the same text: the writer's output is always readable.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)BinaryPlist::read(bytes);
    const auto text = KeyedArchive::decodeAttributedText(bytes);
    if (text) {
        const QByteArray again = KeyedArchive::encode(*text);
        const auto back = KeyedArchive::decodeAttributedText(again);
        if (!back || back->text() != text->text() || KeyedArchive::encode(*back) != again)
            std::abort();
    }
    return 0;
}
