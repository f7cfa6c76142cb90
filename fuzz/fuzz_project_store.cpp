#include "app/ProjectJson.h"
#include "app/ProjectJsonScanner.h"
#include "platform/IniReader.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The list written with every content decoded, so that both readings write alike.
QByteArray withDecodedContents(QList<Project> projects)
{
    for (Project& project : projects) {
        for (Page& page : project.pages)
            page.content = QByteArray(page.content.bytes());
    }
    return ProjectJson::encode(projects).value_or(QByteArray("unwritable"));
}

} // namespace

// The stored project list from arbitrary bytes: what the quick reader reads, the general reader
// reads the same. The same bytes as a preferences file must not upset the INI reader either.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto quick = ProjectJsonScanner::read(bytes)) {
        const auto general = ProjectJson::decodeGeneral(bytes);
        if (!general || withDecodedContents(*quick) != withDecodedContents(*general))
            std::abort();
    }
    readOwnIni(bytes);
    return 0;
}
