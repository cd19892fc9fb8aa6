// Base algorithm classes the host drives: PLAlgorithm (host interface, device tables, kind and
// the first operations) and FlashAlg (the flash operations). Operations an algorithm does not
// implement raise error 33 through the host and return a fixed result.
#pragma once
#include <cstdint>

#include "AlgorithmTypes.h"
#include "DevTypes.h"
#include "ProgAPI.h"

// Lets the host drive an algorithm through virtual calls: the base keeps the host pointer, the
// device tables and the register addresses, and the flash layer adds operations whose defaults
// refuse. A default goes through Unsupported, which raises with the line number, so a derived
// class overrides what it offers. The tables are held as plain pointers and are not freed here.
// ProgApiPtrSet has to run before Initialize, and the addresses stay 0 until both have run.
class PLAlgorithm {
public:
    // Sits in the top bit of m_type, away from the kind in the low 16 bits, and tells
    // AlgorithmDestruct that the object lives in an LM_Phapi buffer.
    static constexpr uint32_t kPoolFlag = 0x80000000u;

    PLAlgorithm(DEVPARMS* parms, DEVPINS* pins);
    PLAlgorithm(DEVPARMS* parms, DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E kind, PROG_API_TYPE_E api);
    // Destructors may raise through the host (hardware defaults restored on the way out).
    virtual ~PLAlgorithm() noexcept(false) {}

    virtual void ProgApiPtrSet(ProgAPI* api);
    virtual void Initialize();
    virtual DEVPARMS* GetDevParms() { return m_parms; }
    virtual DEVPINS* GetDevPins() { return m_pins; }
    // Returns the whole word with the pool flag, so a comparison with a kind needs the low 16 bits
    // cut out first.
    virtual uint32_t AlgoTypeGet() { return m_type; }
    virtual uint32_t APITypeGet() { return m_api_type; }
    virtual void PowerUp();
    virtual void PowerDown();

    // Destroys an algorithm given the host's pointer.
    static void AlgorithmDestruct(PLAlgorithm* alg);

    ProgAPI* ProgApiGet() const { return m_api; }
    uint32_t TypeWord() const { return m_type; }
    void PoolFlagSet() { m_type |= kPoolFlag; }
    // The index runs from 0 to 2 and is not checked.
    uint32_t AltBaseAddr(int i) const { return m_hw[i].alt_base; }
    uint32_t GangPortAddr(int i) const { return m_hw[i].gang_port; }
    uint32_t CompareRegAddr() const { return m_compare_reg; }
    uint32_t CompareMaskRegAddr() const { return m_compare_mask_reg; }

protected:
    ProgAPI* m_api = nullptr;
    DEVPARMS* m_parms;
    DEVPINS* m_pins;
    uint32_t m_type;
    uint32_t m_api_type;
    struct HwPair {
        uint32_t alt_base;
        uint32_t gang_port;
    } m_hw[3] = {};
    uint32_t m_compare_reg = 0;
    uint32_t m_compare_mask_reg = 0;
};

class FlashAlg : public PLAlgorithm {
public:
    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects);

    void ProgApiPtrSet(ProgAPI* api) override;
    // Replaces the base version that sets the supplies, so a derived class that wants them
    // switched has to override this or call PLAlgorithm::PowerUp itself.
    void PowerUp() override
    {
        Unsupported(__LINE__);
    }
    void PowerDown() override
    {
        Unsupported(__LINE__);
    }
    virtual int IDCheck()
    {
        Unsupported(__LINE__);
        // Reached only if the raise returns. The fixed result is 0 here and for the numbered
        // functions and block operations, but 2 for blank check, erase, program, protect, verify
        // and read.
        return 0;
    }
    virtual int BlankCheck()
    {
        Unsupported(__LINE__);
        return 2;
    }
    virtual int Erase()
    {
        Unsupported(__LINE__);
        return 2;
    }
    virtual int Program()
    {
        Unsupported(__LINE__);
        return 2;
    }
    virtual int Protect()
    {
        Unsupported(__LINE__);
        return 2;
    }
    virtual int Verify()
    {
        Unsupported(__LINE__);
        return 2;
    }
    virtual DEVSECTORS* GetDevSectors() { return m_sects; }
    // A missing parameter record counts as no sectors instead of being dereferenced.
    virtual uint32_t GetNumSectors() { return m_parms ? m_parms->num_sectors : 0; }
    virtual int Read()
    {
        Unsupported(__LINE__);
        return 2;
    }
    virtual int Function1(void*, int)
    {
        Unsupported(__LINE__);
        return 0;
    }
    virtual int Function2(void*, int)
    {
        Unsupported(__LINE__);
        return 0;
    }
    virtual int Function3(void*, int)
    {
        Unsupported(__LINE__);
        return 0;
    }
    virtual int Op1(void*, int)
    {
        Unsupported(__LINE__);
        return 0;
    }
    virtual int Op2(void*, int)
    {
        Unsupported(__LINE__);
        return 0;
    }
    virtual int Op3(void*, int)
    {
        Unsupported(__LINE__);
        return 0;
    }
    virtual int EraseBlock(int)
    {
        Unsupported(__LINE__);
        return 0;
    }
    virtual int ProgramBlock(int)
    {
        Unsupported(__LINE__);
        return 0;
    }
    virtual int ProtectBlock(int)
    {
        Unsupported(__LINE__);
        return 0;
    }

    FlashProgAPI* FlashApiGet() const { return m_flashapi; }

protected:
    // Raises error 33 for an operation this algorithm does not offer.
    void Unsupported(uint16_t line, const char* file = "include/FlashAlg");

    // A typed copy of m_api, set by ProgApiPtrSet; it stays null if the host's object is not a
    // FlashProgAPI.
    FlashProgAPI* m_flashapi = nullptr;
    DEVSECTORS* m_sects;
};
