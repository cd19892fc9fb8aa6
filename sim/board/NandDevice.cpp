/*
 * Emulates a NAND flash chip cycle by cycle: command, address and data cycles move m_state, while
 * m_seq remembers which operation is being built up. A confirm command starts a busy period with a
 * deadline; there is no timer, so each bus or status entry point calls Settle, which lets Finish
 * apply the result once the simulated clock has reached it. Page contents are handles into a
 * PageStore, null for an erased page. Misuse of the bus is recorded through Error and does not
 * stop the simulation. The back-door and file methods work on the pages directly and bypass the
 * state machine, its timing and its faults.
 */
#include "NandDevice.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "sim/ose/SimClock.h"

namespace sim::board {

using namespace nand;

// Error puts this name into its messages. The switch has no default, so compilers that check enum
// switches can point out a state without a name; "?" is the run-time fallback.
const char* NandStateName(NandState s)
{
    switch (s) {
        case NandState::Off:
            return "Off";
        case NandState::PowerOnBusy:
            return "PowerOnBusy";
        case NandState::NeedReset:
            return "NeedReset";
        case NandState::Idle:
            return "Idle";
        case NandState::ReadAddress:
            return "ReadAddress";
        case NandState::ReadConfirm:
            return "ReadConfirm";
        case NandState::ReadBusy:
            return "ReadBusy";
        case NandState::ReadOutput:
            return "ReadOutput";
        case NandState::ProgramAddress:
            return "ProgramAddress";
        case NandState::ProgramData:
            return "ProgramData";
        case NandState::ProgramBusy:
            return "ProgramBusy";
        case NandState::EraseAddress:
            return "EraseAddress";
        case NandState::EraseConfirm:
            return "EraseConfirm";
        case NandState::EraseBusy:
            return "EraseBusy";
        case NandState::IdAddress:
            return "IdAddress";
        case NandState::IdOutput:
            return "IdOutput";
        case NandState::FeatureAddress:
            return "FeatureAddress";
        case NandState::FeatureData:
            return "FeatureData";
        case NandState::FeatureBusy:
            return "FeatureBusy";
        case NandState::FeatureOutput:
            return "FeatureOutput";
        case NandState::ProtectAddress:
            return "ProtectAddress";
        case NandState::ProtectConfirm:
            return "ProtectConfirm";
        case NandState::ProtectBusy:
            return "ProtectBusy";
        case NandState::ResetBusy:
            return "ResetBusy";
    }
    return "?";
}

// Devices may share one store; given none, the device makes its own. Null handles mean all pages
// start erased, and -1 in m_highestPage means nothing has been programmed in the block.
NandDevice::NandDevice(std::shared_ptr<PageStore> store, NandConfig config, std::string name)
    : m_store(store ? std::move(store) : std::make_shared<PageStore>()),
      m_cfg(std::move(config)),
      m_name(std::move(name)),
      m_pages(kRows, nullptr),
      m_pageFlags(kRows, 0),
      m_partialPrograms(kRows, 0),
      m_blocks(kBlocks),
      m_highestPage(kBlocks, -1)
{
    std::memset(m_reg, 0xFF, sizeof m_reg);
    ReseedFaults();
}

NandDevice::~NandDevice()
{
    // The store can outlive the device, so the handles must be given back here.
    for (auto h : m_pages) m_store->Release(h);
    for (auto h : m_otp) m_store->Release(h);
}

void NandDevice::ReseedFaults()
{
    // Equal seeds give equal sequences of random flips. After changing m_faults.seed, call this
    // for the new seed to reach m_rng; calling it with the same seed replays the sequence from its
    // start.
    m_rng = m_faults.seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
}

// ---------------------------------------------------------------------------------------------
// Diagnostics

void NandDevice::Error(const char* fmt, ...)
{
    // Text beyond 255 characters is cut off. The message names the state at the moment of the
    // call, so callers report first and change m_state afterwards. Recording is all that happens
    // here: whether the cycle is ignored, the sequence dropped or the operation continued is up to
    // the caller.
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    NandProtocolError e{SimClock::NowNs(), m_name + ": " + text + " [state " + NandStateName(m_state) + "]"};
    ++m_count.protocolErrors;
    m_errors.push_back(e);
    if (m_onError) m_onError(*this, m_errors.back());
}

void NandDevice::Warning(const char* fmt, ...)
{
    // Unlike Error, a warning neither raises protocolErrors nor calls m_onError.
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    m_warnings.push_back({SimClock::NowNs(), m_name + ": " + text});
}

void NandDevice::TraceAdd(NandTraceEntry::Kind k, uint8_t v)
{
    if (!m_traceOn) return;
    // Consecutive data or status cycles of one kind share an entry, which keeps the value and time
    // of the first: 2112 data bytes in a row become one entry with count 2112. Commands and
    // addresses always get their own entry, since their values matter.
    const bool run =
        k == NandTraceEntry::DataIn || k == NandTraceEntry::DataOut || k == NandTraceEntry::Status;
    if (run && !m_trace.empty() && m_trace.back().kind == k) {
        ++m_trace.back().count;
        return;
    }
    m_trace.push_back({k, v, 1, SimClock::NowNs()});
}

std::string NandDevice::TraceText() const
{
    // Gives one token per entry, separated by spaces. A full page program reads as C80, one A
    // token per address cycle, W2112 and C10.
    std::string s;
    char tok[24];
    for (const auto& e : m_trace) {
        switch (e.kind) {
            case NandTraceEntry::Command:
                std::snprintf(tok, sizeof tok, "C%02X", e.value);
                break;
            case NandTraceEntry::Address:
                std::snprintf(tok, sizeof tok, "A%02X", e.value);
                break;
            case NandTraceEntry::DataIn:
                std::snprintf(tok, sizeof tok, "W%u", e.count);
                break;
            case NandTraceEntry::DataOut:
                std::snprintf(tok, sizeof tok, "R%u", e.count);
                break;
            case NandTraceEntry::Status:
                std::snprintf(tok, sizeof tok, "S%u", e.count);
                break;
            case NandTraceEntry::PowerOn:
                std::snprintf(tok, sizeof tok, "P1");
                break;
            case NandTraceEntry::PowerOff:
                std::snprintf(tok, sizeof tok, "P0");
                break;
        }
        if (!s.empty()) s += ' ';
        s += tok;
    }
    return s;
}

const char* NandDevice::SeqName() const
{
    // Depends on m_seq and m_seqOtp, so messages about an abandoned sequence must be made before
    // BeginSequence replaces them.
    switch (m_seq) {
        case Seq::None:
            return "none";
        case Seq::Read:
            return m_seqOtp ? "OTP read" : "read";
        case Seq::Program:
            return m_seqOtp ? "OTP program" : "program";
        case Seq::Erase:
            return "erase";
        case Seq::ReadId:
            return "read ID";
        case Seq::SetFeatures:
            return "set features";
        case Seq::GetFeatures:
            return "get features";
        case Seq::Protect:
            return "OTP protect";
    }
    return "?";
}

// ---------------------------------------------------------------------------------------------
// Time

// States in which a sequence that changes the device is half way; abandoning one is an error.
bool NandDevice::IsInputState(NandState s) const
{
    // The read address states are absent: replacing a half-entered read loses nothing, so it goes
    // unreported.
    switch (s) {
        case NandState::ProgramAddress:
        case NandState::ProgramData:
        case NandState::EraseAddress:
        case NandState::EraseConfirm:
        case NandState::FeatureAddress:
        case NandState::FeatureData:
        case NandState::ProtectAddress:
        case NandState::ProtectConfirm:
            return true;
        default:
            return false;
    }
}

void NandDevice::StartBusy(NandState s, uint64_t ns, uint32_t op, int block)
{
    // An op of 0, as used for power-on and feature busy times, matches no fault and can never
    // stick. A fault with a negative stuckBusyBlock hits all blocks; otherwise block must be
    // equal, and callers pass -1 where no block applies.
    const bool stuck =
        (m_faults.stuckBusy & op) != 0 && (m_faults.stuckBusyBlock < 0 || block == m_faults.stuckBusyBlock);
    m_state = s;
    // The maximum deadline keeps Settle from finishing a stuck operation. A RESET or removing the
    // power still gets out of it, as both replace the state.
    m_busyUntil = stuck ? std::numeric_limits<uint64_t>::max() : SimClock::NowNs() + ns;
}

void NandDevice::Settle()
{
    // Results appear at the first settling access at or after the deadline, not at the deadline
    // itself. Back-door calls such as PageRead do not settle, so call Busy or State first to see a
    // program whose time has passed.
    if (IsBusyState(m_state) && SimClock::NowNs() >= m_busyUntil) Finish();
}

void NandDevice::Finish()
{
    // Busy states refuse new sequences, so m_seqRow, m_seqOtp and m_reg still describe the
    // operation that was confirmed.
    switch (m_state) {
        case NandState::PowerOnBusy:
            m_state = NandState::NeedReset;
            break;
        case NandState::ReadBusy:
            LoadRegister();
            m_state = NandState::ReadOutput;
            break;
        case NandState::ProgramBusy:
            ApplyProgram();
            m_state = NandState::Idle;
            break;
        case NandState::EraseBusy:
            ApplyErase();
            m_state = NandState::Idle;
            break;
        case NandState::FeatureBusy:
            if (m_seq == Seq::SetFeatures) {
                // SET FEATURES takes effect here, not when its fourth byte arrives; a RESET during
                // the busy time therefore leaves the old parameters in place.
                std::memcpy(m_features[m_featAddr], m_featParams, 4);
                if (m_featAddr == kFeatureArrayMode) m_mode = m_featParams[0];
                m_state = NandState::Idle;
            } else {
                // m_idIndex serves both READ ID and GET FEATURES output, so it has to start again
                // from 0.
                m_idIndex = 0;
                m_state = NandState::FeatureOutput;
            }
            break;
        case NandState::ProtectBusy:
            // Neither Reset nor PowerSet clears this, so protection lasts across both.
            m_otpProtected = true;
            m_fail = 0;
            m_state = NandState::Idle;
            break;
        case NandState::ResetBusy:
            m_state = NandState::Idle;
            break;
        default:
            break;
    }
}

NandState NandDevice::State()
{
    // The query itself can complete an operation and change pages, which is why it is not const.
    Settle();
    return m_state;
}

bool NandDevice::Busy()
{
    Settle();
    return IsBusyState(m_state);
}

uint8_t NandDevice::StatusByte()
{
    Settle();
    // While busy or off, the protection bit is the only one that can be set. Once ready, m_fail
    // reports the last program, erase or protect result; a page read does not touch it, so an
    // earlier failure stays visible.
    uint8_t s = m_faults.writeProtected ? 0 : kStatusNotProtected;
    if (m_state != NandState::Off && !IsBusyState(m_state)) s |= kStatusReady | kStatusArrayReady | m_fail;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Pins and cycles

void NandDevice::PowerSet(bool on)
{
    // Setting the level the device already has does nothing: a second power-on does not restart
    // the busy time.
    if (on == Powered()) return;
    if (on) {
        TraceAdd(NandTraceEntry::PowerOn, 0);
        m_fail = 0;
        m_mode = kModeNormal;
        m_statusOut = false;
        m_seq = Seq::None;
        m_regValid = false;
        // Ends in NeedReset, where commands other than RESET are refused. Pages, OTP contents and
        // flags are kept over the power cycle.
        StartBusy(NandState::PowerOnBusy, m_cfg.timing.powerOnNs, 0, -1);
        return;
    }
    // Lets an operation whose time has passed take effect first; otherwise it would be taken for
    // an interrupted one and lost.
    Settle();
    const bool changing = m_state == NandState::ProgramBusy || m_state == NandState::EraseBusy ||
                          m_state == NandState::ProtectBusy;
    // An interrupted operation leaves the array as it was, because its changes are made in Finish.
    // A stuck operation is excluded: with an endless deadline, cutting the power is a regular way
    // out.
    if (changing && m_busyUntil != std::numeric_limits<uint64_t>::max())
        Error("power removed during the %s of row %u", SeqName(), m_seqRow);
    TraceAdd(NandTraceEntry::PowerOff, 0);
    m_state = NandState::Off;
}

void NandDevice::WriteCycleSlow(bool ce, bool cle, bool ale, uint8_t value)
{
    // Cycles refused here never reach the On... methods, so they are neither counted nor traced.
    if (m_state == NandState::Off) {
        Error("write cycle %02Xh while unpowered", value);
        return;
    }
    if (!ce) {
        Error("write cycle %02Xh while chip enable is high", value);
        return;
    }
    if (cle && ale) {
        Error("write cycle %02Xh with CLE and ALE both high", value);
        return;
    }
    // The latch pins choose the kind of cycle: CLE for a command, ALE for an address, neither for
    // data.
    if (cle)
        OnCommand(value);
    else if (ale)
        OnAddress(value);
    else
        OnDataIn(value);
}

uint8_t NandDevice::ReadCycleSlow(bool ce, bool cle, bool ale, bool compared)
{
    if (m_state == NandState::Off) {
        Error("read cycle while unpowered");
        return 0;
    }
    if (!ce) {
        Error("read cycle while chip enable is high");
        return 0;
    }
    // A latch held high is reported, but the byte is still delivered, whereas a write cycle with
    // both latches high is dropped.
    if (cle || ale) Error("read cycle with %s high", cle ? "CLE" : "ALE");
    return OnDataOut(compared);
}

// ---------------------------------------------------------------------------------------------
// Commands

void NandDevice::BeginSequence(Seq s, NandState st)
{
    // Leaves m_seqOtp to the caller and keeps m_col, which lets a bare 00h continue the output of
    // a loaded page (see OnDataOut).
    m_seq = s;
    m_state = st;
    m_addrCount = 0;
    m_seqInvalid = false;
    m_dataInCount = 0;
    m_dataInOverrun = false;
}

void NandDevice::Reset()
{
    ++m_count.resets;
    // The reset time depends on what is interrupted. OnCommand has already called Settle, so a
    // program or erase still busy here really is unfinished; it is abandoned without Finish, and
    // the array keeps its previous contents.
    uint64_t t = m_cfg.timing.resetIdleNs;
    if (m_state == NandState::ProgramBusy || m_state == NandState::ProtectBusy) {
        ++m_count.aborted;
        // m_pageFlags covers the main array, so an OTP row must not be used as its index.
        if (m_seq == Seq::Program && !m_seqOtp) m_pageFlags[m_seqRow] |= kPageAborted;
        t = m_cfg.timing.resetProgramNs;
    } else if (m_state == NandState::EraseBusy) {
        ++m_count.aborted;
        t = m_cfg.timing.resetEraseNs;
    }
    m_fail = 0;
    // A RESET also leaves OTP mode, and the software has to select it again with SET FEATURES.
    m_mode = kModeNormal;
    m_statusOut = false;
    m_seq = Seq::None;
    // Without this, a bare 00h after the RESET could still output the page loaded before it.
    m_regValid = false;
    StartBusy(NandState::ResetBusy, t, kBusyReset, -1);
}

void NandDevice::OnCommand(uint8_t c)
{
    // Counted and traced before any check, so refused commands show up as well.
    ++m_count.commands;
    ++m_count.byCommand[c];
    TraceAdd(NandTraceEntry::Command, c);
    Settle();

    // Going on before the feature time is over earns a warning, and the operation is completed at
    // once. With featureNs at 1000 and a command after 400 ns, early is 600. Settle has just run,
    // so the deadline lies in the future and the subtraction cannot wrap.
    if (m_state == NandState::FeatureBusy && c != kCmdStatus && c != kCmdReset) {
        const uint64_t early = m_busyUntil - SimClock::NowNs();
        Warning("command %02Xh %llu ns early: the %s is still within tFEAT (%llu ns)", c,
                static_cast<unsigned long long>(early), SeqName(),
                static_cast<unsigned long long>(m_cfg.timing.featureNs));
        Finish();
    }
    // Even the status command is refused in this state.
    if (m_state == NandState::NeedReset && c != kCmdReset) {
        Error("command %02Xh before the first RESET after power-up", c);
        return;
    }
    if (IsBusyState(m_state) && c != kCmdStatus && c != kCmdReset) {
        Error("command %02Xh while busy", c);
        return;
    }
    if (c == kCmdReset) {
        Reset();  // also the datasheet's way to cancel a sequence half way
        return;
    }
    if (c == kCmdStatus) {
        // In states outside the input group m_state stays as it is, so polling does not disturb a
        // busy operation or a loaded page.
        if (IsInputState(m_state)) {
            Error("status command abandons the pending %s sequence", SeqName());
            m_state = NandState::Idle;
            m_seq = Seq::None;
        }
        // Output cycles now deliver the status byte until a command other than status is accepted.
        m_statusOut = true;
        return;
    }
    m_statusOut = false;

    switch (c) {
        case kCmdReadConfirm:
            if (m_state == NandState::ReadConfirm) {
                // The reason was reported when the sequence became invalid, so the confirm just
                // drops it without starting a busy time. The other confirm commands do the same.
                if (m_seqInvalid) {
                    m_state = NandState::Idle;
                    return;
                }
                ++m_count.pageReads;
                if (!m_seqOtp) ++m_blocks[m_seqRow / kPagesPerBlock].readSetups;
                StartBusy(NandState::ReadBusy, m_cfg.timing.readNs, kBusyRead,
                          int(m_seqRow / kPagesPerBlock));
            } else if (m_state == NandState::ReadAddress && m_addrCount > 0) {
                Error("30h after %d address cycles; a page read takes %d", m_addrCount, kRwAddrCycles);
                m_state = NandState::Idle;
            } else {
                Error("30h without a pending page read");
            }
            return;

        case kCmdProgramConfirm:
            if (m_state == NandState::ProgramData) {
                // A write-protected device goes back to Idle without busy time or message, and
                // m_fail keeps its value; the status byte shows the protection.
                if (m_seqInvalid || m_faults.writeProtected) {
                    m_state = NandState::Idle;
                    return;
                }
                // Protection can be asked for through the program command in two ways: in the
                // protect array mode, or in OTP mode by programming exactly one byte, 00h, at
                // column 0 of page 1.
                const bool protectForm = m_seqOtp && (m_mode == kModeOtpProtect ||
                                                      (m_mode == kModeOtp && m_seqRow == 1 && m_seqCol == 0 &&
                                                       m_dataInCount == 1 && m_reg[0] == 0x00));
                if (protectForm) {
                    // From here on Reset and SeqName must treat this as a protect, not as a page
                    // program.
                    m_seq = Seq::Protect;
                    StartBusy(NandState::ProtectBusy, m_cfg.timing.otpProtectNs, kBusyProgram, 0);
                    return;
                }
                if (!m_seqOtp) {
                    const uint32_t block = m_seqRow / kPagesPerBlock;
                    const uint32_t page = m_seqRow % kPagesPerBlock;
                    // The bookkeeping is done at the confirm, so programs that later fail or are
                    // aborted count too.
                    ++m_blocks[block].programAttempts;
                    // Compared before counting: with a limit of 4, the fifth program since the
                    // erase is reported. Both strict checks only report; the program still runs.
                    if (m_cfg.strictPartialProgram &&
                        m_partialPrograms[m_seqRow] >= m_cfg.partialProgramLimit)
                        Error("block %u page %u programmed more than %u times since its erase", block, page,
                              m_cfg.partialProgramLimit);
                    // Programming the same page again is allowed by this check; page 3 after page
                    // 5 is not.
                    if (m_cfg.strictPageOrder && int(page) < m_highestPage[block])
                        Error("block %u page %u programmed after page %d of the same block", block, page,
                              m_highestPage[block]);
                    // Stops at 255, because wrapping to 0 would make a worn page look freshly
                    // erased.
                    if (m_partialPrograms[m_seqRow] < 255) ++m_partialPrograms[m_seqRow];
                    if (int(page) > m_highestPage[block]) m_highestPage[block] = int8_t(page);
                }
                // OTP programs pass -1, so a stuck-busy fault tied to one block does not affect
                // them.
                StartBusy(NandState::ProgramBusy, m_cfg.timing.programNs, kBusyProgram,
                          m_seqOtp ? -1 : int(m_seqRow / kPagesPerBlock));
            } else if (m_state == NandState::ProtectConfirm) {
                if (m_seqInvalid || m_faults.writeProtected) {
                    m_state = NandState::Idle;
                    return;
                }
                StartBusy(NandState::ProtectBusy, m_cfg.timing.otpProtectNs, kBusyProgram, 0);
            } else if (m_state == NandState::ProgramAddress || m_state == NandState::ProtectAddress) {
                Error("10h after %d address cycles; a %s takes %d", m_addrCount, SeqName(), kRwAddrCycles);
                m_state = NandState::Idle;
            } else {
                Error("10h without a pending program");
            }
            return;

        case kCmdEraseConfirm:
            if (m_state == NandState::EraseConfirm) {
                if (m_seqInvalid || m_faults.writeProtected) {
                    m_state = NandState::Idle;
                    return;
                }
                // Counts the attempt; m_count.erases rises later, in ApplyErase, and only on
                // success.
                ++m_blocks[m_seqRow / kPagesPerBlock].eraseAttempts;
                StartBusy(NandState::EraseBusy, m_cfg.timing.eraseNs, kBusyErase,
                          int(m_seqRow / kPagesPerBlock));
            } else if (m_state == NandState::EraseAddress) {
                Error("D0h after %d address cycles; an erase takes %d", m_addrCount, kEraseAddrCycles);
                m_state = NandState::Idle;
            } else {
                Error("D0h without a pending erase");
            }
            return;
        default:
            break;
    }

    // Commands that open a sequence.
    Seq seq;
    NandState st;
    // In an OTP array mode the ordinary read and program commands address the OTP area. The
    // dedicated OTP commands do so for a single sequence, whatever the mode.
    bool otp = m_mode != kModeNormal;
    switch (c) {
        case kCmdRead:
            seq = Seq::Read, st = NandState::ReadAddress;
            break;
        case kCmdOtpRead:
            seq = Seq::Read, st = NandState::ReadAddress, otp = true;
            break;
        case kCmdProgram:
            seq = Seq::Program, st = NandState::ProgramAddress;
            break;
        case kCmdOtpProgram:
            seq = Seq::Program, st = NandState::ProgramAddress, otp = true;
            break;
        case kCmdErase:
            seq = Seq::Erase, st = NandState::EraseAddress;
            break;
        case kCmdReadId:
            seq = Seq::ReadId, st = NandState::IdAddress;
            break;
        case kCmdSetFeatures:
            seq = Seq::SetFeatures, st = NandState::FeatureAddress;
            break;
        case kCmdGetFeatures:
            seq = Seq::GetFeatures, st = NandState::FeatureAddress;
            break;
        case kCmdOtpProtect:
            seq = Seq::Protect, st = NandState::ProtectAddress, otp = true;
            break;
        default:
            Error("unknown command %02Xh", c);
            return;
    }
    // Must precede BeginSequence, because SeqName has to name the old sequence.
    if (IsInputState(m_state)) Error("command %02Xh abandons the pending %s sequence", c, SeqName());
    BeginSequence(seq, st);
    m_seqOtp = otp;
    // Columns that receive no data stay 0xFF and leave the stored bits alone when ApplyProgram
    // combines them. The register no longer holds a read page, so a bare 00h may not resume its
    // output.
    if (seq == Seq::Program) {
        std::memset(m_reg, 0xFF, sizeof m_reg);  // 80h clears the data register
        m_regValid = false;
    }
    if (seq == Seq::Erase && otp) {
        Error("erase 60h in OTP mode: the OTP area cannot be erased");
        // The sequence stays open but invalid, so its address cycles are still taken in and D0h
        // then drops it.
        m_seqInvalid = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Address cycles

bool NandDevice::CheckRow(uint32_t row)
{
    // Uses m_seqOtp, which OnCommand sets when the sequence opens. An accepted row is a valid
    // index into m_otp or m_pages; array operations index with it without checking again.
    if (m_seqOtp) {
        const uint32_t block = row / kPagesPerBlock, page = row % kPagesPerBlock;
        if (block != 0 || page >= kOtpPages) {
            Error("%s address block %u page %u outside the OTP area (block 0, pages 0-%u)", SeqName(), block,
                  page, kOtpPages - 1);
            return false;
        }
        return true;
    }
    if (row >= kRows) {
        Error("%s row %u (block %u page %u) past the device (%u blocks)", SeqName(), row,
              row / kPagesPerBlock, row % kPagesPerBlock, kBlocks);
        return false;
    }
    return true;
}

bool NandDevice::AddressComplete()
{
    const uint32_t col = Column(), row = RwRow();
    // Column and row are both checked even when the first fails, so one bad address can produce
    // two messages. The values are stored either way, and m_seqInvalid keeps the confirm from
    // using them.
    bool ok = true;
    if (col > kLastColumn) {
        Error("%s column %u past the end of the page (last column %u)", SeqName(), col, kLastColumn);
        ok = false;
    }
    if (!CheckRow(row)) ok = false;
    m_seqCol = col;
    m_seqRow = row;
    // Start position for program data; for a read, LoadRegister sets it again once the page has
    // arrived.
    m_col = col;
    if (!ok) m_seqInvalid = true;
    return ok;
}

void NandDevice::OnAddress(uint8_t a)
{
    ++m_count.addressCycles;
    TraceAdd(NandTraceEntry::Address, a);
    Settle();
    if (m_state == NandState::NeedReset) {
        Error("address cycle %02Xh before the first RESET after power-up", a);
        return;
    }
    if (IsBusyState(m_state)) {
        Error("address cycle %02Xh while busy", a);
        return;
    }
    switch (m_state) {
        case NandState::ReadAddress:
        case NandState::ProgramAddress:
        case NandState::ProtectAddress:
            // The count cannot pass kRwAddrCycles: the state changes with the last cycle, and
            // further cycles land in the cases below.
            m_addr[m_addrCount++] = a;
            if (m_addrCount == kRwAddrCycles) {
                AddressComplete();
                m_state = m_state == NandState::ReadAddress      ? NandState::ReadConfirm
                          : m_state == NandState::ProgramAddress ? NandState::ProgramData
                                                                 : NandState::ProtectConfirm;
            }
            return;
        // Surplus cycles do not replace the address; they spoil the sequence, and its confirm is
        // dropped.
        case NandState::ReadConfirm:
        case NandState::ProtectConfirm:
            Error("more than %d address cycles for a %s", kRwAddrCycles, SeqName());
            m_seqInvalid = true;
            return;
        case NandState::ProgramData:
            Error("address cycle %02Xh during the data input of a %s", a, SeqName());
            m_seqInvalid = true;
            return;
        case NandState::EraseAddress:
            m_addr[m_addrCount++] = a;
            if (m_addrCount == kEraseAddrCycles) {
                // An erase address has no column part, so the row alone is checked. A page within
                // the block does no harm, since ApplyErase divides the row down to its block.
                m_seqRow = EraseRow();
                if (!CheckRow(m_seqRow)) m_seqInvalid = true;
                m_state = NandState::EraseConfirm;
            }
            return;
        case NandState::EraseConfirm:
            Error("more than %d address cycles for an erase", kEraseAddrCycles);
            m_seqInvalid = true;
            return;
        case NandState::IdAddress:
            // Other addresses are reported and then answered with the same bytes as 00h.
            if (a != 0x00 && a != 0x20) Error("READ ID address %02Xh not supported (00h or 20h)", a);
            m_idOnfi = a == 0x20;
            m_idIndex = 0;
            m_state = NandState::IdOutput;
            return;
        case NandState::FeatureAddress:
            m_featAddr = a;
            m_featCount = 0;
            // SET waits for four parameter bytes before it goes busy. GET goes busy at once and
            // offers its bytes when Finish runs.
            if (m_seq == Seq::SetFeatures)
                m_state = NandState::FeatureData;
            else
                StartBusy(NandState::FeatureBusy, m_cfg.timing.featureNs, 0, -1);
            return;
        default:
            Error("address cycle %02Xh without a pending command", a);
            return;
    }
}

// ---------------------------------------------------------------------------------------------
// Data cycles

void NandDevice::OnDataIn(uint8_t v)
{
    ++m_count.dataIn;
    TraceAdd(NandTraceEntry::DataIn, v);
    Settle();
    if (m_state == NandState::NeedReset) {
        Error("data input %02Xh before the first RESET after power-up", v);
        return;
    }
    if (IsBusyState(m_state)) {
        Error("data input %02Xh while busy", v);
        return;
    }
    switch (m_state) {
        case NandState::ProgramData:
            if (m_col > kLastColumn) {
                // Reported once per sequence, since a long transfer would otherwise add one
                // message per byte. The surplus is dropped and the sequence stays valid. Starting
                // at column 2048 of a 2112-byte page, 64 bytes fit and the 65th is reported.
                if (!m_dataInOverrun)
                    Error("data input past the end of the page (column %u) in a %s of row %u", m_col,
                          SeqName(), m_seqRow);
                m_dataInOverrun = true;
                return;
            }
            m_reg[m_col++] = v;
            ++m_dataInCount;
            return;
        case NandState::FeatureData:
            m_featParams[m_featCount++] = v;
            if (m_featCount == 4) {
                // Only the array-mode feature has its first parameter checked. A refused value
                // ends the sequence here, leaving m_features and m_mode as they were.
                if (m_featAddr == kFeatureArrayMode && m_featParams[0] != kModeNormal &&
                    m_featParams[0] != kModeOtp && m_featParams[0] != kModeOtpProtect) {
                    Error("SET FEATURES 90h with unsupported array mode %02Xh", m_featParams[0]);
                    m_state = NandState::Idle;
                    return;
                }
                StartBusy(NandState::FeatureBusy, m_cfg.timing.featureNs, 0, -1);
            }
            return;
        case NandState::ProgramAddress:
            Error("data input after %d address cycles; a %s takes %d", m_addrCount, SeqName(), kRwAddrCycles);
            // Moves on to the data state so that the following bytes are taken as data instead of
            // each reporting the short address; the invalid mark makes 10h discard the program.
            m_seqInvalid = true;
            m_state = NandState::ProgramData;
            return;
        default:
            Error("data input %02Xh without a program command", v);
            return;
    }
}

uint8_t NandDevice::OnDataOut(bool compared)
{
    ++m_count.dataOut;
    Settle();
    if (m_state == NandState::NeedReset) {
        Error("data output before the first RESET after power-up");
        return 0;
    }
    // Tested ahead of the busy check, because polling the status is the one legal output while
    // busy.
    if (m_statusOut) {
        ++m_count.statusReads;
        TraceAdd(NandTraceEntry::Status, 0);
        return StatusByte();
    }
    TraceAdd(NandTraceEntry::DataOut, 0);
    if (IsBusyState(m_state)) {
        Error("data output while busy without a status command");
        return 0;
    }
    // After a status poll, 00h without an address returns to the page already in the register.
    // Output continues at m_col, the column it had reached.
    if (m_state == NandState::ReadAddress && m_addrCount == 0 && m_regValid) m_state = NandState::ReadOutput;
    switch (m_state) {
        case NandState::ReadOutput: {
            if (m_col > kLastColumn) {
                // Reported once per page load; LoadRegister re-arms it.
                if (!m_readOverrun) Error("data output past the end of the page (row %u)", m_regRow);
                m_readOverrun = true;
                return 0;
            }
            return OutputByte(compared);
        }
        case NandState::IdOutput: {
            static const uint8_t onfi[4] = {'O', 'N', 'F', 'I'};
            // The index also advances past the last ID byte, and reads beyond it return 00h
            // without an error.
            const uint32_t i = m_idIndex++;
            if (m_idOnfi) return i < 4 ? onfi[i] : 0x00;
            return i < m_cfg.id.size() ? m_cfg.id[i] : 0x00;
        }
        case NandState::FeatureOutput:
            // Four bytes, the same number SET FEATURES stores.
            if (m_idIndex >= 4) {
                Error("GET FEATURES output past its 4 parameter bytes");
                return 0;
            }
            return m_features[m_featAddr][m_idIndex++];
        default:
            Error("data output without a read, ID, feature or status command");
            return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Array operations

void NandDevice::LoadRegister()
{
    const PageStore::Handle h = m_seqOtp ? m_otp[m_seqRow] : m_pages[m_seqRow];
    std::memcpy(m_reg, PageStore::Bytes(h), kPageBytes);
    m_regValid = true;
    // Remembers where the register contents came from, because the next sequence overwrites
    // m_seqRow and m_seqOtp while the register may still be read.
    m_regOtp = m_seqOtp;
    m_regRow = m_seqRow;
    m_col = m_seqCol;
    m_passStart = m_seqCol;
    m_passCompared = 0;
    m_readOverrun = false;
    // Flips change the register copy and never the stored page. OTP reads are exempt.
    if (!m_seqOtp) ApplyFlips();
}

void NandDevice::ApplyFlips()
{
    // Fixed flips return on each read of the row. Masks are XORed, so two entries with the same
    // column and mask cancel out.
    for (const auto& f : m_faults.readFlips)
        if (f.row == m_regRow && f.column < kPageBytes) m_reg[f.column] ^= f.mask;
    for (const auto& r : m_faults.randomFlips) {
        // Both ends of the row range are included.
        if (m_regRow < r.firstRow || m_regRow > r.lastRow) continue;
        for (uint32_t n = 0; n < r.bitsPerRead; ++n) {
            // splitmix64: a fixed sequence per seed.
            uint64_t z = (m_rng += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            z ^= z >> 31;
            // Numbers the bits of the whole page: bit 4099 is bit 3 of byte 512. Draws can repeat,
            // and a bit drawn twice flips back, so bitsPerRead is an upper limit on the wrong bits
            // of one range.
            const uint32_t bit = uint32_t(z % (kPageBytes * 8));
            m_reg[bit / 8] ^= uint8_t(1u << (bit % 8));
        }
    }
}

bool NandDevice::ProgramFailInjected(uint32_t block, uint32_t page) const
{
    // A negative page makes the fault apply to the whole block.
    for (const auto& s : m_faults.programFail)
        if (s.block == block && (s.page < 0 || uint32_t(s.page) == page)) return true;
    return false;
}

void NandDevice::ApplyProgram()
{
    if (m_seqOtp) {
        // A program of the protected OTP area takes its full busy time and then shows up as a
        // failure in the status, not as a protocol error.
        if (m_otpProtected) {
            m_fail = kStatusFail;
            ++m_count.programFails;
            return;
        }
        uint8_t tmp[kPageBytes];
        const uint8_t* old = PageStore::Bytes(m_otp[m_seqRow]);
        // Programming can only clear bits: 0xF0 in the array and 0x3C in the register leave 0x30.
        for (uint32_t i = 0; i < kPageBytes; ++i) tmp[i] = old[i] & m_reg[i];
        PageStore::Handle h = m_store->Intern(tmp);
        // The old handle is given up only after tmp has been built, because old points to its
        // bytes.
        m_store->Release(m_otp[m_seqRow]);
        m_otp[m_seqRow] = h;
        // New contents make earlier verify, compare and read marks meaningless, so they go; the
        // programmed marks are added.
        m_otpFlags[m_seqRow] = uint8_t((m_otpFlags[m_seqRow] | kPageProgrammed | kPageEverProgrammed) &
                                       ~(kPageVerified | kPageCompared | kPageRead));
        m_fail = 0;
        ++m_count.programs;
        return;
    }
    const uint32_t block = m_seqRow / kPagesPerBlock, page = m_seqRow % kPagesPerBlock;
    // A failed program leaves the page contents untouched and adds a flag. Earlier flags stay,
    // since what they describe has not changed.
    if ((m_blocks[block].factoryBad && m_cfg.factoryBadFails) || ProgramFailInjected(block, page)) {
        m_fail = kStatusFail;
        m_pageFlags[m_seqRow] |= kPageProgramFailed;
        ++m_count.programFails;
        return;
    }
    if (m_pages[m_seqRow] == nullptr) {
        // An erased page takes the register as it is.
        m_pages[m_seqRow] = m_store->Intern(m_reg);
    } else {
        uint8_t tmp[kPageBytes];
        const uint8_t* old = PageStore::Bytes(m_pages[m_seqRow]);
        for (uint32_t i = 0; i < kPageBytes; ++i) tmp[i] = old[i] & m_reg[i];
        // When the program clears no further bit, the page keeps its handle and the store is not
        // involved. The flags below are still renewed.
        if (std::memcmp(tmp, old, kPageBytes) != 0) {
            PageStore::Handle h = m_store->Intern(tmp);
            m_store->Release(m_pages[m_seqRow]);
            m_pages[m_seqRow] = h;
        }
    }
    m_pageFlags[m_seqRow] = uint8_t((m_pageFlags[m_seqRow] | kPageProgrammed | kPageEverProgrammed) &
                                    ~(kPageVerified | kPageCompared | kPageRead));
    m_fail = 0;
    ++m_count.programs;
}

void NandDevice::ApplyErase()
{
    const uint32_t block = m_seqRow / kPagesPerBlock;
    bool fail = m_blocks[block].factoryBad && m_cfg.factoryBadFails;
    // One match is enough, whether from a factory-bad block or the fault list. A failed erase
    // leaves the whole block as it was.
    for (uint32_t b : m_faults.eraseFail) fail = fail || b == block;
    if (fail) {
        m_fail = kStatusFail;
        ++m_count.eraseFails;
        return;
    }
    BlockErase(block);
    m_fail = 0;
    ++m_count.erases;
}

// ---------------------------------------------------------------------------------------------
// Back door

void NandDevice::PageRead(uint32_t row, uint8_t* out) const
{
    // Delivers the stored bytes without read flips, timing or counters. A row out of range throws
    // std::out_of_range.
    std::memcpy(out, PageStore::Bytes(m_pages.at(row)), kPageBytes);
}

void NandDevice::PageWrite(uint32_t row, const uint8_t* data)
{
    // Replaces the page outright, so bits can also go from 0 to 1. Page flags, partial-program
    // counts and m_highestPage are left alone.
    PageStore::Handle h = m_store->Intern(data);
    m_store->Release(m_pages.at(row));
    m_pages[row] = h;
}

void NandDevice::BlockErase(uint32_t block)
{
    // Serves both the erase command and Load. It resets the partial-program counts and the page
    // order, which restarts the strict checks for the block.
    for (uint32_t p = 0; p < kPagesPerBlock; ++p) {
        const uint32_t row = Row(block, p);
        m_store->Release(m_pages[row]);
        m_pages[row] = nullptr;
        // Drops all flags except the one recording that the page was programmed at some time. The
        // block's factoryBad is also kept, although an erase wipes the mark byte from the page.
        m_pageFlags[row] &= kPageEverProgrammed;
        m_partialPrograms[row] = 0;
    }
    m_highestPage[block] = -1;
}

void NandDevice::OtpPageRead(uint32_t page, uint8_t* out) const
{
    if (page >= kOtpPages) throw std::out_of_range("OTP page");
    std::memcpy(out, PageStore::Bytes(m_otp[page]), kPageBytes);
}

void NandDevice::OtpPageWrite(uint32_t page, const uint8_t* data)
{
    // Checked explicitly, as the indexing below does no checking of its own.
    if (page >= kOtpPages) throw std::out_of_range("OTP page");
    // Works even when the OTP area is protected, and replaces the page instead of clearing bits.
    PageStore::Handle h = m_store->Intern(data);
    m_store->Release(m_otp[page]);
    m_otp[page] = h;
}

void NandDevice::FactoryBadBlockSet(uint32_t block, uint8_t mark, bool wholeBlock)
{
    uint8_t page[kPageBytes];
    if (wholeBlock) {
        // The whole-block form fills all pages with the mark, so the mark column is covered too.
        std::memset(page, mark, sizeof page);
        for (uint32_t p = 0; p < kPagesPerBlock; ++p) PageWrite(Row(block, p), page);
        m_blocks.at(block).factoryBad = true;
        return;
    }
    for (uint32_t p = 0; p < (m_cfg.markOnPage1 ? 2u : 1u); ++p) {
        // Read, change one byte and write back, so the rest of the page survives.
        PageRead(Row(block, p), page);
        page[kMarkColumn] = mark;
        PageWrite(Row(block, p), page);
    }
    m_blocks.at(block).factoryBad = true;
}

bool NandDevice::MarkedBad(uint32_t block) const
{
    // Looks at the stored bytes and not at factoryBad. Ordinary data other than 0xFF in the mark
    // column therefore also makes a block look bad.
    for (uint32_t p = 0; p < (m_cfg.markOnPage1 ? 2u : 1u); ++p)
        if (PageStore::Bytes(m_pages.at(Row(block, p)))[kMarkColumn] != 0xFF) return true;
    return false;
}

size_t NandDevice::ProgrammedPages() const
{
    size_t n = 0;
    // Goes by handles and not by m_pageFlags, so FlagsClear does not change the result and an
    // erase lowers it.
    for (auto h : m_pages) n += h != nullptr;
    return n;
}

bool NandDevice::BlockTouched(uint32_t block) const
{
    // Counts attempts, so a failed or aborted operation touches the block as well. The first at()
    // checks the index for the second access.
    return m_blocks.at(block).eraseAttempts != 0 || m_blocks[block].programAttempts != 0;
}

void NandDevice::FlagsClear()
{
    // Also removes the ever-programmed flag, which an erase would keep. Partial-program counts and
    // page order remain, so the strict checks carry on across this call.
    std::fill(m_pageFlags.begin(), m_pageFlags.end(), 0);
    std::memset(m_otpFlags, 0, sizeof m_otpFlags);
    // Attempt and read counts return to zero, while the factory-bad state is a property of the
    // block and survives.
    for (auto& b : m_blocks) b = NandBlockInfo{0, 0, 0, b.factoryBad};
}

// ---------------------------------------------------------------------------------------------
// Files

bool NandDevice::Save(std::ostream& out, uint32_t blocks) const
{
    // A request for too many blocks is cut down to the device size. The image is the bare pages in
    // row order, with no header, and writing stops at the first stream failure.
    if (blocks > kBlocks) blocks = kBlocks;
    for (uint32_t row = 0; row < blocks * kPagesPerBlock && out; ++row)
        out.write(reinterpret_cast<const char*>(PageStore::Bytes(m_pages[row])), kPageBytes);
    return bool(out);
}

bool NandDevice::Load(std::istream& in, bool marksAreFactoryBad, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = m_name + ": " + why;
        return false;
    };
    // The old contents go before the image is looked at. A failed load therefore leaves the pages
    // read so far, and an image shorter than the device leaves the remaining blocks erased.
    for (uint32_t b = 0; b < kBlocks; ++b) BlockErase(b);
    FlagsClear();
    uint8_t page[kPageBytes];
    uint32_t row = 0;
    for (;;) {
        in.read(reinterpret_cast<char*>(page), kPageBytes);
        const std::streamsize got = in.gcount();
        // A read of nothing marks the end between two pages; an empty stream thus loads as an
        // erased device.
        if (got == 0) break;
        // With 2112-byte pages, a 5000-byte image yields two pages and then 776 bytes, which fails
        // here.
        if (got != std::streamsize(kPageBytes))
            return fail("image size is not a whole number of " + std::to_string(kPageBytes) + "-byte pages");
        if (row >= kRows) return fail("image holds more than " + std::to_string(kRows) + " pages");
        PageWrite(row++, page);
    }
    // Done after the last page, because a mark may sit on either of a block's first two pages.
    // Without marksAreFactoryBad, any earlier factory-bad state is cleared.
    for (uint32_t b = 0; b < kBlocks; ++b) m_blocks[b].factoryBad = marksAreFactoryBad && MarkedBad(b);
    return true;
}

bool NandDevice::SaveOtp(std::ostream& out) const
{
    // Saves the contents alone; whether the area is protected is not part of the image.
    for (uint32_t p = 0; p < kOtpPages && out; ++p)
        out.write(reinterpret_cast<const char*>(PageStore::Bytes(m_otp[p])), kPageBytes);
    return bool(out);
}

bool NandDevice::LoadOtp(std::istream& in, std::string* error)
{
    uint8_t page[kPageBytes];
    uint8_t erased[kPageBytes];
    std::memset(erased, 0xFF, sizeof erased);
    // Resets all OTP pages first, so pages that a short image does not cover read as 0xFF.
    for (uint32_t p = 0; p < kOtpPages; ++p) OtpPageWrite(p, erased);
    for (uint32_t p = 0;; ++p) {
        in.read(reinterpret_cast<char*>(page), kPageBytes);
        const std::streamsize got = in.gcount();
        if (got == 0) return true;
        // The page limit is tested before OtpPageWrite, which would throw for that page instead of
        // returning an error text.
        if (got != std::streamsize(kPageBytes) || p >= kOtpPages) {
            if (error != nullptr) *error = m_name + ": OTP image is not 1 to 30 pages of 2112 bytes";
            return false;
        }
        OtpPageWrite(p, page);
    }
}

bool NandDevice::SaveFile(const std::string& path, uint32_t blocks) const
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    // Flushing here brings a failure of the last buffered writes into the result, which the
    // destructor would hide.
    return f && Save(f, blocks) && f.flush();
}

bool NandDevice::LoadFile(const std::string& path, bool marksAreFactoryBad, std::string* error)
{
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened leaves the device unchanged, unlike an image that Load rejects
    // part way.
    if (!f) {
        if (error != nullptr) *error = m_name + ": cannot open " + path;
        return false;
    }
    return Load(f, marksAreFactoryBad, error);
}

bool NandDevice::SaveOtpFile(const std::string& path) const
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    // Flushed for the same reason as in SaveFile.
    return f && SaveOtp(f) && f.flush();
}

bool NandDevice::LoadOtpFile(const std::string& path, std::string* error)
{
    std::ifstream f(path, std::ios::binary);
    // Returns before LoadOtp runs, so the existing OTP pages survive a wrong path.
    if (!f) {
        if (error != nullptr) *error = m_name + ": cannot open " + path;
        return false;
    }
    return LoadOtp(f, error);
}

}  // namespace sim::board
