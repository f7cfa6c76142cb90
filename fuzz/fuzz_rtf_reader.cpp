#include "platform/KeyedArchive.h"
#include "platform/RtfReader.h"

#include <cstdint>
#include <cstdlib>

// RTF from arbitrary bytes; what it reads must survive the page archive unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto text = RtfReader::read(bytes);
    if (text) {
        const auto back = KeyedArchive::decodeAttributedText(KeyedArchive::encode(*text));
        if (!back || back->text() != text->text())
            std::abort();
    }
    return 0;
}
