// The stored default variable information of the defaults file: the copy
// that New and the Store buttons exchange with DefaultVarInfoTable, the table
// in use (variables/default_var_info.h).
#pragma once

#include "variables/default_var_info.h"

namespace kav {

inline TDefaultVarInfoTable DefaultVarInfoStore = FactoryDefaultVarInfoTable();

} // namespace kav
