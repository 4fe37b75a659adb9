#include "runtime/embedded_files.h"

namespace kav {

const EmbeddedFile* FindEmbeddedFile(const EmbeddedFile* table, std::string_view name)
{
    for (; table != nullptr && table->name != nullptr; ++table)
        if (name == table->name)
            return table;
    return nullptr;
}

} // namespace kav
