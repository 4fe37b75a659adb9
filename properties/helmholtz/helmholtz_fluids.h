// Registers the Helmholtz-energy fluid types with the substance factory.
#pragma once

namespace kav {

void RegisterHelmholtzFluids();

} // namespace kav
