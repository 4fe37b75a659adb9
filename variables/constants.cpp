#include "variables/constants.h"

#include "runtime/text_encoding.h"

namespace kav {

int FindConstant(std::string_view name)
{
    for (std::size_t k = 0; k < ConstantList.size(); ++k)
        if (ConstantList[k] && SameTextIgnoringCase(ConstantList[k]->Name, name))
            return static_cast<int>(k);
    return -1;
}

} // namespace kav
