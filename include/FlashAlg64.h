// Image-window algorithms: AlgImagePaging (operations on ImagePageInfo windows), Alg64 (64-bit
// device tables) and FlashAlg64, which joins them with FlashAlg and is the engine's base.
#pragma once
#include "FlashAlg.h"

// Extends the flash operations to image windows by joining three separate base classes into one
// refusing base for engines. A window call and its namesake without arguments are different
// virtual functions: FlashAlg64 overrides the window forms and leaves the plain Program, Verify
// and Read to FlashAlg. Pointers to the base parts of one object can differ in address, and the
// virtual destructors let deletion through a base reach the whole object.
class AlgImagePaging {
public:
    virtual ~AlgImagePaging() noexcept(false) {}
    virtual int Program(ImagePageInfo& win) = 0;
    virtual int Verify(ImagePageInfo& win) = 0;
    virtual int VerifySecProt() = 0;
    virtual int Read(ImagePageInfo& win) = 0;
    virtual bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out)
    {
        // The output is cleared first, so a refused query such as ALG_SUPPORT_QV_STREAMING leaves
        // null behind and not an old pointer.
        if (out != nullptr) *out = nullptr;
        return query == AlgorithmTypes::ALG_SUPPORT_BASIC;
    }
};

class Alg64 {
public:
    virtual DEVSECTORGROUPS* GetDevSectorGroups() { return m_groups; }
    virtual DEVPARMS_64* GetDevParms64() { return m_parms64; }
    virtual ~Alg64() noexcept(false) {}

protected:
    // Both pointers start null and nothing in this class fills them, so callers of the getters
    // must expect null unless a derived class sets them.
    DEVSECTORGROUPS* m_groups = nullptr;
    DEVPARMS_64* m_parms64 = nullptr;
};

class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
public:
    // FlashAlg records the kind ALGO_FLASH, which AlgorithmDestruct does not delete; an engine
    // that is to be destroyed there must report another kind.
    FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects) : FlashAlg(parms, pins, sects) {}
    ~FlashAlg64() noexcept(false) override {}

    using AlgImagePaging::Program;
    using AlgImagePaging::Read;
    using AlgImagePaging::Verify;
    using FlashAlg::Program;
    using FlashAlg::Read;
    using FlashAlg::Verify;

    void PowerUp() override
    {
        Unsupported(__LINE__, kFile);
    }
    void PowerDown() override
    {
        Unsupported(__LINE__, kFile);
    }
    int IDCheck() override
    {
        Unsupported(__LINE__, kFile);
        return 0;
    }
    int BlankCheck() override
    {
        Unsupported(__LINE__, kFile);
        return 2;
    }
    int Erase() override
    {
        Unsupported(__LINE__, kFile);
        return 2;
    }
    // Without the using lines above, declaring this overload would hide FlashAlg's Program() from
    // callers of this class.
    int Program(ImagePageInfo&) override
    {
        Unsupported(__LINE__, kFile);
        return 2;
    }
    int Protect() override
    {
        Unsupported(__LINE__, kFile);
        return 2;
    }
    int Verify(ImagePageInfo&) override
    {
        Unsupported(__LINE__, kFile);
        return 2;
    }
    int Read(ImagePageInfo&) override
    {
        Unsupported(__LINE__, kFile);
        return 2;
    }
    int VerifySecProt() override
    {
        Unsupported(__LINE__, kFile);
        return 2;
    }
    // Introduced at this level: AlgImagePaging has no such call, so it can't be reached through
    // that base.
    virtual int ReadSecProt()
    {
        Unsupported(__LINE__, kFile);
        return 2;
    }
    int EraseBlock(int) override
    {
        Unsupported(__LINE__, kFile);
        return 0;
    }
    int ProgramBlock(int) override
    {
        Unsupported(__LINE__, kFile);
        return 0;
    }
    int ProtectBlock(int) override
    {
        Unsupported(__LINE__, kFile);
        return 0;
    }
    int Function1(void*, int) override
    {
        Unsupported(__LINE__, kFile);
        return 0;
    }
    int Function2(void*, int) override
    {
        Unsupported(__LINE__, kFile);
        return 0;
    }
    int Function3(void*, int) override
    {
        Unsupported(__LINE__, kFile);
        return 0;
    }
    int Op1(void*, int) override
    {
        Unsupported(__LINE__, kFile);
        return 0;
    }
    int Op2(void*, int) override
    {
        Unsupported(__LINE__, kFile);
        return 0;
    }
    int Op3(void*, int) override
    {
        Unsupported(__LINE__, kFile);
        return 0;
    }

private:
    // Passed along with __LINE__ so that the reported line belongs to the reported file; the
    // default argument of Unsupported names the other header.
    static constexpr const char* kFile = "include/FlashAlg64";
};
