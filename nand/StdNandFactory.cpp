// The module's algorithm factory: the logging variant of the engine built from this device's
// tables, installed at start-up so that the handshake hands it to the host.
#include "frame/DeviceTables.h"
#include "frame/LmMain.h"
#include "nand/StdNand_Logger.h"

namespace {

PLAlgorithm* StdNandFactory()
{
    StdNand_Logger* alg =
        StdNand_Logger::CreateObj(&devtables::_parms, devtables::_pins.data(), devtables::_sects.data(),
                                  &devtables::alg_params, &devtables::nandotp_info, 0, 0, 0, 0, 0, false);
    return alg;  // its PLAlgorithm part, or null
}

struct FactoryRegistration {
    FactoryRegistration() { AlgoFactorySet(&StdNandFactory); }
};
const FactoryRegistration kRegistration;

}  // namespace
