// The module's algorithm factory: the engine built from this device's tables, installed at
// start-up so that the handshake hands it to the host.
#include "frame/DeviceTables.h"
#include "frame/LmMain.h"
#include "nand/stdnand.h"

namespace {

PLAlgorithm* StdNandFactory()
{
    StdNand* alg = StdNand::CreateObj(&devtables::_parms, devtables::_pins.data(), devtables::_sects.data(),
                                      &devtables::alg_params, &devtables::nandotp_info, 0, 0, 0, 0, 0, false);
    return alg;  // its PLAlgorithm part, or null
}

struct FactoryRegistration {
    FactoryRegistration() { AlgoFactorySet(&StdNandFactory); }
};
const FactoryRegistration kRegistration;

}  // namespace
