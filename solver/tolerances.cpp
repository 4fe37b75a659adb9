#include "solver/tolerances.h"

namespace kav {

TStopCriteriaRec FactoryStopCriteria()
{
    TStopCriteriaRec s;
    s.SetResidualTolerance(1E-6L);
    s.SetChangeTolerance(1E-9L);
    s.SetMaxIterations(250);
    s.SetMaxSeconds(3600);
    return s;
}

} // namespace kav
