// Base algorithm classes: construction, host registration, power and destruction.
#include "frame/LM_Phapi.h"
#include "include/FlashAlg64.h"
#include "ose.h"

// Gives algorithms their life cycle: construction records the device tables and the kind,
// ProgApiPtrSet attaches the host, Initialize copies bus addresses from it, and AlgorithmDestruct
// ends the object in the way its memory was obtained. Without a host pointer, Initialize, PowerUp
// and PowerDown return without doing anything, so ProgApiPtrSet comes first.
PLAlgorithm::PLAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : PLAlgorithm(parms, pins, AlgorithmTypes::ALGO_PLAIN, PROG_API_PLAIN)
{
}

PLAlgorithm::PLAlgorithm(DEVPARMS* parms, DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E kind, PROG_API_TYPE_E api)
    : m_parms(parms), m_pins(pins), m_type(kind), m_api_type(api)
{
    dbgprintf("PLAlgorithm Constructed\n");
}

void PLAlgorithm::ProgApiPtrSet(ProgAPI* api)
{
    m_api = api;
    // A host object that is not a FlashProgAPI makes the cast null, and that null is what gets
    // registered.
    if (APITypeGet() == PROG_API_FLASH) LM_Phapi::LMRegisterAPI(dynamic_cast<FlashProgAPI*>(api));
}

void PLAlgorithm::Initialize()
{
    if (m_api == nullptr) return;
    const uint32_t alt = m_api->AltBaseAddrGet();
    const uint32_t gang = m_api->GangSktBaseAddrGet();
    for (auto& hw : m_hw) hw = {alt, gang};
    m_compare_reg = m_api->CompareRegAddrGet();
    m_compare_mask_reg = m_api->CompareMaskRegAddrGet();
    dbgprintf("PLAlgorithm Initialized\n");
}

void PLAlgorithm::PowerUp()
{
    if (m_api == nullptr || m_parms == nullptr) return;
    m_api->Supply1LevelSet(m_parms->supply1, true);
    m_api->Supply2LevelSet(m_parms->supply2, true);
    m_api->Supply3LevelSet(m_parms->supply3, true);
}

void PLAlgorithm::PowerDown()
{
    if (m_api == nullptr) return;
    m_api->Supply1LevelSet(0, true);
    m_api->Supply2LevelSet(0, true);
    m_api->Supply3LevelSet(0, true);
}

void PLAlgorithm::AlgorithmDestruct(PLAlgorithm* alg)
{
    if (alg == nullptr) return;
    // The mask drops the pool flag in bit 31: 0x80000005 becomes 5, ALGO_NAND. Kinds 1, 2 and 7
    // reach the default and are not destroyed here.
    const uint32_t kind = alg->AlgoTypeGet() & 0xFFFF;
    switch (kind) {
    case AlgorithmTypes::ALGO_KIND3:
    case AlgorithmTypes::ALGO_KIND4:
        delete alg;
        return;
    case AlgorithmTypes::ALGO_KIND6:
        if (auto* whole = dynamic_cast<AlgImagePaging*>(alg))
            delete whole;
        else
            delete alg;
        return;
    case AlgorithmTypes::ALGO_NAND:
    case AlgorithmTypes::ALGO_KIND8:
    case AlgorithmTypes::ALGO_KIND9: {
        auto* whole = dynamic_cast<AlgImagePaging*>(alg);
        // The pool block begins at the complete object, while alg may point at a base part inside
        // it. The address is taken before the destructor runs, since the cast needs a living
        // object.
        void* block = dynamic_cast<void*>(alg);
        if (alg->TypeWord() & kPoolFlag) {
            dbgprintf("PLAlg Destruct: manual delete from LM_Phapi buffer\n");
            try {
                if (whole != nullptr)
                    whole->~AlgImagePaging();
                else
                    alg->~PLAlgorithm();
            } catch (...) {
                LM_Phapi::AlignedBufFree(block);
                throw;
            }
            LM_Phapi::AlignedBufFree(block);
        } else if (whole != nullptr) {
            delete whole;
        } else {
            delete alg;
        }
        return;
    }
    default:
        return;
    }
}

FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects)
    : PLAlgorithm(parms, pins, AlgorithmTypes::ALGO_FLASH, PROG_API_FLASH), m_sects(sects)
{
}

void FlashAlg::ProgApiPtrSet(ProgAPI* api)
{
    PLAlgorithm::ProgApiPtrSet(api);
    // Null when the host's object has no flash interface; Unsupported tests for that.
    m_flashapi = dynamic_cast<FlashProgAPI*>(api);
}

void FlashAlg::Unsupported(uint16_t line, const char* file)
{
    // The host's raise does not return, so the next line is reached only without a flash
    // interface.
    if (m_flashapi != nullptr) m_flashapi->ExceptionThrow(33, line, file, nullptr);
    LM_Phapi::ExceptionThrow(33, line, file, nullptr);
}
