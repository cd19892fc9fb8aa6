// The reports of a run: the per-socket table, result.json's text, where failure addresses point,
// and the names of result codes and engine operations.
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "RunnerInternal.h"

namespace nandhost {

// The code turns the outcome of a run into a text table and into JSON, changing nothing in the
// outcome itself. PlaceOf decodes a failure report's address with the operation, the host window
// it arose in and the sockets' block placement; PlaceText words the result for one socket.
// VerdictsCollect has to fill each operation's places and each socket's states before ResultJson
// and OutcomeTable read them, since both index these lists in step with the reports and
// operations. Throughout, bit i of a report's mask stands for socket 4 - i.
const char* ResultName(int code)
{
    switch (code) {
    case 0: return "pass";
    case 1: return "aborted";
    case 2: return "power-up failure";
    case 3: return "blank check failure";
    case 6: return "program failure";
    case 7: return "protect failure";
    case 10: return "erase failure";
    case 11: return "verify failure";
    case 12: return "read failure";
    // An unlisted code gives an empty string, not null, so callers can stream it or put it into
    // JSON without a test.
    default: return "";
    }
}

// The operation's number is the index into the table, so the order of the names is what gives them
// meaning: 3 gives "program", and 22, one past the last entry, gives "operation 22".
std::string DevOpName(uint32_t op)
{
    static const char* const kNames[] = {"idcheck", "blankcheck", "erase", "program", "protect", "verify",
                                         "read", "powerup", "powerdown", "secure", "prog_verify_pre_sec",
                                         "prog_verify_post_sec", "stand_alone_verify", "read_verify",
                                         "verify_sec_prot", "alg_feature_query", "read_sec_prot", "verify_otp",
                                         "program_otp", "protect_otp", "blankcheck_otp", "read_otp"};
    if (op < sizeof kNames / sizeof kNames[0]) return kNames[op];
    return "operation " + std::to_string(op);
}

namespace {

// Marks "no page found" in both halves of WrittenBefore's result; callers test the block half.
constexpr uint32_t kNoPage = 0xFFFFFFFFu;

// The page the scheme hands this socket last before (block, page), not before block first:
// {block, page}, or {kNoPage, kNoPage} when there is none.
std::pair<uint32_t, uint32_t> WrittenBefore(const Placement& pl, uint32_t block, int page, uint32_t first)
{
    // The counter is signed and 64 bits wide so that it can fall below a first block of 0 and end
    // the loop. A block past the table starts at the table's last entry, and an empty table starts
    // at -1, so nothing is searched.
    for (int64_t l = std::min<int64_t>(block, int64_t(pl.pages_written.size()) - 1); l >= int64_t(first); --l) {
        // A block with no device block was not written on this socket, whatever its page bits say.
        if (pl.device_of[size_t(l)] == Placement::kNotPlaced) continue;
        const uint64_t bits = pl.pages_written[size_t(l)];
        // In the named block the search starts just below the named page, in earlier blocks at
        // their last page. For block 5, page 3 it tries pages 2, 1, 0 and then block 4 from its
        // end; for page 0 it goes straight to block 4.
        for (int p = l == int64_t(block) ? page - 1 : int(dt::kPagesPerBlock) - 1; p >= 0; --p)
            if (bits & (uint64_t(1) << p)) return {uint32_t(l), uint32_t(p)};
    }
    return {kNoPage, kNoPage};
}

// The placement of the first socket of a report's mask that has one.
const Placement* PlacementOf(const sim::host::FailReport& r, const JobOutcome& out)
{
    // Bits are tried from 0 up, so the highest socket number comes first: mask 0x0A holds sockets
    // 3 and 1, and socket 3's placement is taken if there is one. The pointer refers into
    // out.placement and lasts as long as that entry.
    for (int i = 0; i < 4; ++i) {
        if (!(r.mask & (1u << i))) continue;
        auto it = out.placement.find(4 - i);
        if (it != out.placement.end()) return &it->second;
    }
    return nullptr;
}

// The page a program report names is not always the page that failed: the standard mode checks
// a page's status when it is about to write the next one (or, address 0, after the window's last
// page), the accelerated mode checks the machine's page when it hands over the next one of the
// block (page 64: the block's last page) and a page of per-socket data after writing it, and the
// streaming mode names the failed page itself.
void ProgramFailedPage(ReportPlace& pl, const sim::host::FailReport& r, const ReportContext& c, const JobOutcome& out)
{
    // Both values must be set by the caller; PlaceOf does so for each program report before it
    // calls here.
    const uint32_t block = *pl.logical, page = *pl.page;
    if (out.fpga == "streaming") {
        pl.failed_logical = block, pl.failed_page = page;
        pl.failed_note = "the streaming mode names the page that failed";
        return;
    }
    const Placement* place = PlacementOf(r, out);
    // Without a placement or a recorded window there is nothing to search back through, so the
    // place stays as the report names it and no failed page is given. The test also keeps the
    // window's last block, first + count - 1, from wrapping below zero.
    if (place == nullptr || c.window_blocks == 0) return;
    std::pair<uint32_t, uint32_t> at{kNoPage, kNoPage};
    if (r.address == 0) {
        // The page passed is one past the block's last, so the search takes in the whole last
        // block of the window.
        at = WrittenBefore(*place, c.window_first + c.window_blocks - 1, int(dt::kPagesPerBlock), c.window_first);
        pl.what = "address 0, the status check after the last page of the host's window (image blocks " +
                  std::to_string(c.window_first) + "-" + std::to_string(c.window_first + c.window_blocks - 1) + ")";
        // With the block and page cleared, PlaceText prints the explanation above in place of
        // "logical block 0, page 0".
        pl.logical.reset();
        pl.page.reset();
    } else if (out.fpga == "accelerated") {
        // The range tests come first because they guard the index and the shift; the bit then
        // tells whether this page holds per-socket data.
        const bool own = block < place->pages_per_socket.size() && page < dt::kPagesPerBlock &&
                         (place->pages_per_socket[block] >> page & 1u);
        if (own) {
            pl.failed_note = "the accelerated mode names a page of per-socket data after writing it, or when "
                             "about to write it for the page before";
            pl.failed_logical = block, pl.failed_page = page;
            return;
        }
        // The search stops at the named block itself, since this mode hands pages over within a
        // block. The cap turns any larger page field into one past the last page, so a report
        // naming page 64 is searched from the block's last page down.
        at = WrittenBefore(*place, block, int(std::min<uint32_t>(page, dt::kPagesPerBlock)), block);
        pl.failed_note = "the accelerated mode names the page after the one that failed";
    } else {
        // Here the search may run back to the window's first block: a report on page 0 then points
        // to the last page written in an earlier block.
        at = WrittenBefore(*place, block, int(std::min<uint32_t>(page, dt::kPagesPerBlock)), c.window_first);
        pl.failed_note = "the standard mode names the page after the one that failed";
    }
    // When no earlier page was written the failed page stays empty, and PlaceText prints the note
    // alone.
    if (at.first != kNoPage) pl.failed_logical = at.first, pl.failed_page = at.second;
}

// A verify report in the standard mode adds the failing word's index to the page of a page with
// per-socket data (compared word by word): the page is the one such page the sum allows.
void VerifyFailedPage(ReportPlace& pl, const sim::host::FailReport& r, const JobOutcome& out)
{
    // The low 12 bits are either a plain page or a page plus a word index; which of the two is
    // settled below.
    const uint32_t block = *pl.logical, v = r.address & 0xFFFu;
    const Placement* place = PlacementOf(r, out);
    // Only a standard-mode block with per-socket pages needs the sum taken apart. In the other
    // cases the field is read as the page, which is then also the page that failed.
    if (out.fpga != "standard" || place == nullptr || block >= place->pages_per_socket.size() ||
        place->pages_per_socket[block] == 0) {
        pl.page = v;
        pl.failed_logical = block, pl.failed_page = v;
        return;
    }
    std::vector<uint32_t> pages;
    for (uint32_t p = 0; p < dt::kPagesPerBlock; ++p) {
        const bool own = place->pages_per_socket[block] >> p & 1u;
        // A per-socket page fits if the rest of the sum is a word inside the page; a shared page
        // fits only if it equals the sum and was written. With per-socket pages 2 and 5, a sum of
        // 4 fits page 2 alone (word 2), but a sum of 10 fits both, as words 8 and 5. Testing p <=
        // v first keeps the subtraction from wrapping.
        if ((own && p <= v && v - p < kPageBytes) || (!own && p == v && (place->pages_written[block] >> p & 1u)))
            pages.push_back(p);
    }
    pl.offset = v;
    // With no candidate or several, the raw sum stays in the offset and the candidates go into the
    // note, rather than one being picked.
    if (pages.size() != 1) {
        pl.failed_note = "pages " + RunsText(pages) + " of per-socket data fit the page plus word offset";
        return;
    }
    pl.failed_logical = block, pl.failed_page = pages[0];
    // A per-socket page leaves the word as the remainder, so sum 4 on page 2 is word 2. For a
    // shared page the sum was the page number itself, so it moves from the offset to the page.
    if (place->pages_per_socket[block] >> pages[0] & 1u) pl.word_offset = v - pages[0];
    else pl.offset.reset(), pl.page = v;
}

}  // namespace

// Where a report's address points, as the engine forms it: (logical block << 12) | page, plus the
// word offset where a page is compared word by word; OTP pages are named by the host's window,
// and power-up reports after the factory scan are the scheme's own checks.
ReportPlace PlaceOf(const OpOutcome& oo, size_t k, const JobOutcome& out)
{
    const sim::host::FailReport& r = oo.reports[k];
    // The context list may be shorter than the reports, as for power-down, which records none; a
    // default context then stands in.
    const ReportContext c = k < oo.context.size() ? oo.context[k] : ReportContext{};
    ReportPlace pl;
    const uint32_t a = r.address;
    if (oo.op == "powerup") {
        if (r.op == AlgorithmTypes::IDCHECK) {
            // Here the address is a tag and not a block and page: 0xED03 reads as extra ID byte 3.
            pl.what = a >= 0xED00 && a < 0xED10 ? "extra ID byte " + std::to_string(a - 0xED00) : "device ID";
        } else if (c.after_scan || (r.op == AlgorithmTypes::READ && r.data == 1 && a == 0)) {
            pl.what = "scheme check after the factory scan";
            pl.quote = c.line;
            // For a quoted line the note holds where the line came from. PlaceText and ResultJson
            // both rely on this and treat the note differently when a quote is present.
            pl.failed_note = c.line.empty() ? "" : c.line_in_event_log ? "event log" : "debug output";
        } else if (r.op == AlgorithmTypes::READ && r.data == 0) {
            pl.what = "ready time-out (the device did not become ready)";
        } else {
            pl.what = "power-up";
        }
        return pl;
    }
    if (oo.op == "powerdown") {
        pl.what = "the ChipID check at power-down";
        if (k < oo.notes.size() && !oo.notes[k].empty()) pl.what += " (\"" + oo.notes[k] + "\")";
        return pl;
    }
    // Either sign is enough: the window's context gives the page, while on_otp only tells that the
    // report came during the OTP part of the operation.
    if (c.otp_page >= 0 || (k < oo.on_otp.size() && oo.on_otp[k])) {
        pl.what = "OTP pages";
        if (c.otp_page < 0) {
            // The OTP page is unknown here, so only the low 12 bits are kept, and an address of 0
            // adds nothing.
            if (a != 0) pl.offset = a & 0xFFFu;
            return pl;
        }
        pl.otp_page = uint32_t(c.otp_page);
        // A compare names the OTP page's own address plus the word.
        const NAND_OTP_Info& info = dt::nandotp_info;
        for (uint32_t i = 0; info.sectors != nullptr && i < info.num_pages; ++i) {
            const NAND_OTP_Sector& e = info.sectors[i];
            // An entry at block 0, page 5, column 0 has base 5, so a compare failing at address 9
            // is word 4. Program reports are left out of the match, and an address outside the
            // page leaves the word unset.
            const uint32_t base = ((e.block << 12) | e.page) + e.column;
            if (e.sector == dt::kBlocks + uint32_t(c.otp_page) && r.op != AlgorithmTypes::PROGRAM && a >= base &&
                a - base < kPageBytes)
                pl.word_offset = a - base;
        }
        return pl;
    }
    switch (r.op) {
    case AlgorithmTypes::ERASE: pl.what = "block"; break;
    case AlgorithmTypes::PROGRAM: pl.what = "block and page"; pl.page = a & 0xFFFu; break;
    case AlgorithmTypes::READ: pl.what = "ready time-out at block and page"; pl.page = a & 0xFFFu; break;
    case AlgorithmTypes::VERIFY: pl.what = "block and page"; break;
    case AlgorithmTypes::BLANKCHECK: pl.what = "block, page plus word offset"; pl.offset = a & 0xFFFu; break;
    // An operation with no known address layout returns before the address is split, so it gets no
    // logical block.
    default: pl.what = "address " + std::to_string(a); return pl;
    }
    // Address 0x12005 splits into block 0x12, which is 18, and page 5.
    pl.logical = a >> 12;
    for (int i = 0; i < 4; ++i) {
        // Each socket named in the mask has its own placement, so one logical block can lie at a
        // different device block on each. A block past the table or not placed gets no entry.
        if (!(r.mask & (1u << i))) continue;
        auto it = out.placement.find(4 - i);
        if (it != out.placement.end() && *pl.logical < it->second.device_of.size() &&
            it->second.device_of[*pl.logical] != Placement::kNotPlaced)
            pl.device[4 - i] = it->second.device_of[*pl.logical];
    }
    // This must follow the loop above: ProgramFailedPage may clear the logical block, which the
    // loop dereferences.
    if (r.op == AlgorithmTypes::PROGRAM) ProgramFailedPage(pl, r, c, out);
    if (r.op == AlgorithmTypes::VERIFY) VerifyFailedPage(pl, r, out);
    return pl;
}

// The socket only selects which device block is shown; the rest of the text is the same for every
// socket in the report.
std::string PlaceText(const ReportPlace& pl, int socket)
{
    if (pl.otp_page) {
        std::string t = "OTP page " + std::to_string(*pl.otp_page) + " (sector " + std::to_string(dt::kBlocks + *pl.otp_page) + ")";
        if (pl.word_offset) t += ", word " + std::to_string(*pl.word_offset);
        return t;
    }
    // The note is the quote's source here, so it is printed once in brackets and the text ends.
    if (!pl.quote.empty()) return pl.what + ": \"" + pl.quote + "\" (" + pl.failed_note + ")";
    std::string t;
    if (!pl.logical) {
        t = pl.what + (pl.offset ? " offset " + std::to_string(*pl.offset) : "");
    } else {
        t = "logical block " + std::to_string(*pl.logical);
        auto it = pl.device.find(socket);
        if (it != pl.device.end()) t += " (device block " + std::to_string(it->second) + ")";
        if (pl.page) t += ", page " + std::to_string(*pl.page);
        if (pl.offset) t += ", page + word offset " + std::to_string(*pl.offset);
    }
    // The page that failed where the report names another place for it.
    const bool same = pl.failed_page && pl.logical && *pl.failed_logical == *pl.logical && pl.page &&
                      *pl.failed_page == *pl.page && !pl.offset;
    // A set offset counts as a different place, because the text so far shows only the sum. Page
    // 2, word 2 of block 7 gives "logical block 7, page + word offset 4; the page that failed:
    // page 2, word 2". The failed block is set wherever the failed page is, so it can be
    // dereferenced.
    if (pl.failed_page && !same) {
        t += "; the page that failed: ";
        if (!pl.logical || *pl.failed_logical != *pl.logical) t += "logical block " + std::to_string(*pl.failed_logical) + ", ";
        t += "page " + std::to_string(*pl.failed_page);
        if (pl.word_offset) t += ", word " + std::to_string(*pl.word_offset);
        if (!pl.failed_note.empty()) t += " (" + pl.failed_note + ")";
    } else if (!pl.failed_page && !pl.failed_note.empty()) {
        t += " (" + pl.failed_note + ")";
    }
    return t;
}

std::string RaisedText(const sim::host::HostError& e)
{
    return "error " + std::to_string(e.code) + (e.has_text ? ": " + e.text : "") + " (" + e.file + " line " +
           std::to_string(e.line) + ")";
}

namespace {

// The state of each socket for one column of the table: pass, a failure code, "-" or "error".
std::string Cell(const SocketOutcome& so, size_t opIndex, const JobOutcome& out)
{
    const std::string& st = so.states[opIndex];
    if (st == "pass") return "pass";
    if (st == "skipped") return "-";
    if (st == "error") return "error";
    // What remains is "fail" or "interrupted", shown by its code; an interrupted operation has
    // code 1. VerdictsCollect stores a result for each operation in out.ops, which at() depends
    // on.
    return std::to_string(so.results.at(out.ops[opIndex].op));
}

nlohmann::json PlacementJson(const Placement& pl)
{
    nlohmann::json runs = nlohmann::json::array();
    // Image and device blocks advance together within a run, so the device end is derived: image
    // blocks 10-14 placed from device block 12 end at 16.
    for (const PlacedRun& r : PlacedRuns(pl))
        runs.push_back({{"image_first", r.image_first}, {"image_last", r.image_last}, {"device_first", r.device_first},
                        {"device_last", r.device_first + (r.image_last - r.image_first)}});
    std::vector<uint32_t> leftOut;
    for (uint32_t l = 0; l < pl.device_of.size(); ++l)
        if (pl.device_of[l] == Placement::kNotPlaced) leftOut.push_back(l);
    nlohmann::json schemePages = nlohmann::json::array();
    for (const auto& [logical, device] : pl.scheme_pages) schemePages.push_back({{"logical", logical}, {"device", device}});
    return {{"runs", runs}, {"skipped_bad", pl.skipped}, {"left_out", leftOut}, {"left_out_why", pl.left_out},
            {"scheme_pages", schemePages}, {"summary", PlacementText(pl)}};
}

// A list of records in result.json: its count and at most its first kListedRecords entries, so
// that a run with thousands of them still gives a file a reader can open.
constexpr size_t kListedRecords = 20;

template <class T>
void Records(nlohmann::json& j, const std::string& key, const std::vector<T>& all)
{
    nlohmann::json list = nlohmann::json::array();
    for (size_t k = 0; k < all.size() && k < kListedRecords; ++k) list.push_back(all[k]);
    j[key] = std::move(list);
    // The count is that of the full list: 25 warnings give 20 entries and a count of 25, which
    // shows the reader that the list was cut.
    j[key + "_count"] = all.size();
}

std::string Hex(uint32_t v, int digits)
{
    // The digits are a minimum width: 8 with two digits gives "0x08". The longest text in use,
    // "0x" with eight digits and the terminator, takes 11 bytes.
    char b[16];
    std::snprintf(b, sizeof b, "0x%0*X", digits, v);
    return b;
}

}  // namespace

std::string OutcomeTable(const Job& job, const JobOutcome& out)
{
    std::ostringstream s;
    if (!out.handshake) {
        s << "the module did not hand over an algorithm object\n";
        return s.str();
    }
    // Columns: power-up (when it reported or raised), the job's operations, then power-down (when
    // its ChipID check failed a socket).
    struct Col {
        std::string name;
        int op = -1;  // index in out.ops, -1: never ran
    };
    std::vector<Col> cols;
    // The job index is matched as well as the name, so an operation listed twice gets a column for
    // each run. Power-up and power-down are looked up with -1, as they are not in the job's list.
    auto find = [&](const std::string& name, int jobIndex) {
        for (size_t k = 0; k < out.ops.size(); ++k)
            if (out.ops[k].op == name && out.ops[k].job_index == jobIndex) return int(k);
        return -1;
    };
    if (find("powerup", -1) >= 0) cols.push_back({"powerup", find("powerup", -1)});
    // An operation that never ran keeps its column with index -1 and shows "-" for each socket.
    for (size_t i = 0; i < job.operations.size(); ++i) cols.push_back({job.operations[i], find(job.operations[i], int(i))});
    if (find("powerdown", -1) >= 0) cols.push_back({"powerdown", find("powerdown", -1)});
    s << "socket";
    for (const auto& c : cols) s << "  " << c.name;
    s << "  verdict\n";
    std::set<int> codes;
    for (const auto& so : out.sockets) {
        s << "  " << so.socket << "   ";
        for (const auto& c : cols) {
            const std::string v = c.op < 0 ? "-" : Cell(so, size_t(c.op), out);
            // Codes from failed or interrupted cells go into the legend; the set sorts them and
            // drops repeats.
            if (c.op >= 0 && (so.states[size_t(c.op)] == "fail" || so.states[size_t(c.op)] == "interrupted"))
                codes.insert(so.results.at(out.ops[size_t(c.op)].op));
            // The cell is padded to the width of its heading, so "pass" under "program" gets three
            // blanks. The comparison keeps the unsigned subtraction from wrapping when the value
            // is the longer one.
            s << "  " << v << std::string(c.name.size() > v.size() ? c.name.size() - v.size() : 0, ' ');
        }
        std::string verdict = so.verdict;
        std::transform(verdict.begin(), verdict.end(), verdict.begin(), ::toupper);
        s << "  " << verdict << "\n";
    }
    if (!codes.empty()) {
        s << "codes:";
        for (int c : codes) s << "  " << c << " " << ResultName(c);
        s << "  (- not run on that socket)\n";
    }
    for (const auto& so : out.sockets) {
        std::vector<std::string> skipped;
        std::string skippedWhy;
        for (size_t k = 0; k < so.states.size(); ++k) {
            if (so.states[k] == "fail") s << "socket " << so.socket << ": " << out.ops[k].op << ": " << so.why[k] << "\n";
            if (so.states[k] == "skipped") {
                skipped.push_back(out.ops[k].op);
                // The skipped operations share one line, so the reason of the last one stands for
                // them all.
                skippedWhy = so.why[k];
            }
        }
        if (!skipped.empty()) {
            s << "socket " << so.socket << ": ";
            for (size_t k = 0; k < skipped.size(); ++k) s << (k ? ", " : "") << skipped[k];
            s << " skipped: " << skippedWhy << "\n";
        }
        auto pl = out.placement.find(so.socket);
        if (pl != out.placement.end()) s << "socket " << so.socket << ": " << PlacementText(pl->second) << "\n";
    }
    for (const auto& w : out.warnings) s << "warning: " << w << "\n";
    if (out.interrupted)
        s << "interrupted: the run stopped "
          << (out.interrupted_during.empty() ? std::string("between operations") : "during " + out.interrupted_during)
          << " on the abort request; sockets whose operations did not all run are not passed\n";
    if (out.refused) s << "refused: " << *out.refused << "\n";
    for (const auto& e : out.option_errors) s << "error: " << e << "\n";
    if (!out.missing_options.empty()) {
        s << "missing options:";
        for (const auto& m : out.missing_options) s << " \"" << m << "\"";
        s << "\n";
    }
    if (out.raised)
        s << "job error during " << out.raised_during << ": " << RaisedText(*out.raised) << "\n";
    return s.str();
}

std::string ResultJson(const Job& job, const JobOutcome& out)
{
    nlohmann::json j;
    // An interruption outranks an error, in the same order as ExitCode tests them, so the state
    // and the exit code agree.
    j["state"] = out.interrupted ? "interrupted"
                 : (out.raised || !out.handshake || out.refused || !out.option_errors.empty()) ? "error"
                                                                                                : "completed";
    j["option_errors"] = out.option_errors;
    j["missing_options"] = out.missing_options;
    if (out.refused) j["refused"] = *out.refused;
    Records(j, "unwritten", out.unwritten);
    j["exit_code"] = out.ExitCode();
    j["scheme"] = job.scheme;
    j["handshake"] = out.handshake;
    j["id_check"] = out.id_check;
    j["simulated_time_us"] = out.sim_time_ns / 1000;
    nlohmann::json ops = nlohmann::json::array();
    for (const auto& oo : out.ops) {
        nlohmann::json o{{"operation", oo.op}, {"result", oo.result}, {"result_name", ResultName(oo.result)}};
        std::vector<nlohmann::json> reps;
        for (size_t k = 0; k < oo.reports.size() && k < kListedRecords; ++k) {
            const auto& r = oo.reports[k];
            // places runs parallel to reports and must already be filled; the bound above covers
            // the reports only.
            const ReportPlace& pl = oo.places[k];
            nlohmann::json sk = nlohmann::json::array();
            for (int i = 0; i < 4; ++i)
                if (r.mask & (1u << i)) sk.push_back(4 - i);
            nlohmann::json at{{"what", pl.what}};
            if (pl.logical) at["logical_block"] = *pl.logical;
            if (pl.page) at["page"] = *pl.page;
            if (pl.offset) at["page_plus_word_offset"] = *pl.offset;
            if (pl.failed_page) at["failed_logical_block"] = *pl.failed_logical, at["failed_page"] = *pl.failed_page;
            if (pl.word_offset) at["word_offset"] = *pl.word_offset;
            if (pl.otp_page) at["otp_page"] = *pl.otp_page;
            if (!pl.quote.empty()) at["line"] = pl.quote, at["line_from"] = pl.failed_note;
            else if (!pl.failed_note.empty()) at["note"] = pl.failed_note;
            // The key is created by the first entry, so a report without a known device block has
            // no "device_block" at all.
            for (const auto& [socket, b] : pl.device) at["device_block"][std::to_string(socket)] = b;
            reps.push_back({{"op", DevOpName(r.op)}, {"op_code", uint32_t(r.op)}, {"mask", Hex(r.mask, 2)},
                            {"sockets", sk}, {"address", r.address}, {"address_hex", Hex(r.address, 8)},
                            {"at", at}, {"data", r.data}});
        }
        Records(o, "failure_reports", reps);
        // This has to come after Records, which counted only the entries built above, at most
        // kListedRecords; the full number of reports replaces that count.
        o["failure_reports_count"] = oo.reports.size();
        // Times are kept by operation name and added up over its calls, so this is a total over
        // windows and sockets, cut to whole microseconds.
        auto t = out.op_time_ns.find(oo.op);
        if (t != out.op_time_ns.end()) o["simulated_time_us"] = t->second / 1000;
        ops.push_back(o);
    }
    j["operations"] = ops;
    nlohmann::json socks = nlohmann::json::array();
    for (const auto& so : out.sockets) {
        nlohmann::json s{{"socket", so.socket}, {"verdict", so.verdict}};
        for (const auto& [op, code] : so.results) s["results"][op] = code;
        nlohmann::json steps = nlohmann::json::array();
        for (size_t k = 0; k < so.states.size(); ++k) {
            const int code = so.results.at(out.ops[k].op);
            nlohmann::json st{{"operation", out.ops[k].op}, {"state", so.states[k]}};
            // Only a failure carries a code in its step; an interrupted step is told by its state,
            // with its code 1 in "results".
            if (so.states[k] == "fail") st["code"] = code, st["name"] = ResultName(code);
            if (!so.why[k].empty()) st["why"] = so.why[k];
            steps.push_back(st);
        }
        // The job's operations that never ran (the job stopped before them).
        for (size_t i = 0; i < job.operations.size(); ++i) {
            bool ran = false;
            // Matching by job index tells two listings of the same operation apart. The steps
            // added here follow those that ran.
            for (const auto& oo : out.ops) ran = ran || oo.job_index == int(i);
            if (!ran)
                steps.push_back({{"operation", job.operations[i]}, {"state", "skipped"},
                                 {"why", out.interrupted ? "the run was interrupted before it" : "the job stopped before it"}});
        }
        s["operations"] = steps;
        s["bad_blocks"] = so.bad_blocks;
        auto pl = out.placement.find(so.socket);
        if (pl != out.placement.end()) s["placement"] = PlacementJson(pl->second);
        // The causes are tried in turn: a raised error, a refusal, then the first option error. A
        // socket in error for another reason, such as a failed handshake, gets no "error" entry.
        if (so.verdict == "error" && out.raised)
            s["error"] = {{"code", out.raised->code}, {"text", out.raised->has_text ? out.raised->text : ""}};
        else if (so.verdict == "error" && out.refused)
            s["error"] = {{"text", *out.refused}};
        else if (so.verdict == "error" && !out.option_errors.empty())
            s["error"] = {{"text", out.option_errors.front()}};
        socks.push_back(s);
    }
    j["sockets"] = socks;
    j["result_codes"] = {{"0", "pass"}, {"1", ResultName(1)}, {"2", ResultName(2)}, {"3", ResultName(3)},
                         {"6", ResultName(6)}, {"7", ResultName(7)}, {"10", ResultName(10)}, {"11", ResultName(11)},
                         {"12", ResultName(12)}};
    Records(j, "warnings", out.warnings);
    // All power-down reports are listed here, including the re-scan ones that Finish turns into
    // warnings and that fail no socket.
    std::vector<nlohmann::json> pdr;
    for (const auto& r : out.powerdown_reports)
        pdr.push_back({{"op", DevOpName(r.op)}, {"mask", Hex(r.mask, 2)}, {"address", r.address}, {"data", r.data}});
    Records(j, "powerdown_reports", pdr);
    Records(j, "device_records", out.dev_records);
    Records(j, "protocol_errors", out.protocol_errors);
    Records(j, "timing_warnings", out.timing_warnings);
    if (!out.ended_at_once.empty()) j["ended_at_once"] = out.ended_at_once;
    if (!out.interrupted_during.empty()) j["interrupted_during"] = out.interrupted_during;
    // A raise without a text gives null here, while the socket's own error entry gives an empty
    // string.
    if (out.raised)
        j["raised"] = {{"code", out.raised->code}, {"line", out.raised->line}, {"file", out.raised->file},
                       {"text", out.raised->has_text ? nlohmann::json(out.raised->text) : nlohmann::json()},
                       {"during", out.raised_during}};
    // The replace handler puts a substitute character where a text is not valid UTF-8. The default
    // handler would throw, and one odd byte in a log line or message would cost the whole result.
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace nandhost
