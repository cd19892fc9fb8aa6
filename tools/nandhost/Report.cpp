// The reports of a run: the per-socket table, result.json's text, where failure addresses point,
// and the names of result codes and engine operations.
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "RunnerInternal.h"

namespace nandhost {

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
    default: return "";
    }
}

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

// Where a report's address points, as the engine forms it: (logical block << 12) | page for
// erase and program, plus the word offset for blank check and verify; OTP pages and power-up
// checks carry no block.
ReportPlace PlaceOf(const OpOutcome& oo, size_t k, const JobOutcome& out)
{
    const sim::host::FailReport& r = oo.reports[k];
    ReportPlace pl;
    const uint32_t a = r.address;
    if (oo.op == "powerup") {
        if (r.op == AlgorithmTypes::IDCHECK)
            pl.what = a >= 0xED00 && a < 0xED10 ? "extra ID byte " + std::to_string(a - 0xED00) : "device ID";
        else if (r.op == AlgorithmTypes::READ && r.data == 1 && a == 0)
            pl.what = "scheme check after the factory scan";
        else if (r.op == AlgorithmTypes::READ && r.data == 0)
            pl.what = "ready time-out (the device did not become ready)";
        else
            pl.what = "power-up";
        return pl;
    }
    if (oo.op == "powerdown") {
        pl.what = "the ChipID check at power-down";
        if (k < oo.notes.size() && !oo.notes[k].empty()) pl.what += " (\"" + oo.notes[k] + "\")";
        return pl;
    }
    if (k < oo.on_otp.size() && oo.on_otp[k]) {
        pl.what = "OTP pages";
        if (a != 0) pl.offset = a & 0xFFFu;
        return pl;
    }
    switch (r.op) {
    case AlgorithmTypes::ERASE: pl.what = "block"; break;
    case AlgorithmTypes::PROGRAM: pl.what = "block and page"; pl.page = a & 0xFFFu; break;
    case AlgorithmTypes::VERIFY:
    case AlgorithmTypes::BLANKCHECK:
    case AlgorithmTypes::READ: pl.what = "block, page plus word offset"; pl.offset = a & 0xFFFu; break;
    default: pl.what = "address " + std::to_string(a); return pl;
    }
    pl.logical = a >> 12;
    for (int i = 0; i < 4; ++i) {
        if (!(r.mask & (1u << i))) continue;
        auto it = out.placement.find(4 - i);
        if (it != out.placement.end() && *pl.logical < it->second.device_of.size() &&
            it->second.device_of[*pl.logical] != Placement::kNotPlaced)
            pl.device[4 - i] = it->second.device_of[*pl.logical];
    }
    return pl;
}

std::string PlaceText(const ReportPlace& pl, int socket)
{
    if (!pl.logical) return pl.what + (pl.offset ? " offset " + std::to_string(*pl.offset) : "");
    std::string t = "logical block " + std::to_string(*pl.logical);
    auto it = pl.device.find(socket);
    if (it != pl.device.end()) t += " (device block " + std::to_string(it->second) + ")";
    if (pl.page) t += ", page " + std::to_string(*pl.page);
    if (pl.offset) t += ", page + word offset " + std::to_string(*pl.offset);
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
    return std::to_string(so.results.at(out.ops[opIndex].op));
}

nlohmann::json PlacementJson(const Placement& pl)
{
    nlohmann::json runs = nlohmann::json::array();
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

std::string Hex(uint32_t v, int digits)
{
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
    auto find = [&](const std::string& name, int jobIndex) {
        for (size_t k = 0; k < out.ops.size(); ++k)
            if (out.ops[k].op == name && out.ops[k].job_index == jobIndex) return int(k);
        return -1;
    };
    if (find("powerup", -1) >= 0) cols.push_back({"powerup", find("powerup", -1)});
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
            if (c.op >= 0 && so.states[size_t(c.op)] == "fail") codes.insert(so.results.at(out.ops[size_t(c.op)].op));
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
    if (out.interrupted) s << "interrupted: the run stopped before the next operation\n";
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
    j["state"] = out.interrupted ? "interrupted"
                 : (out.raised || !out.handshake || out.refused || !out.option_errors.empty()) ? "error"
                                                                                                : "completed";
    j["option_errors"] = out.option_errors;
    j["missing_options"] = out.missing_options;
    if (out.refused) j["refused"] = *out.refused;
    j["unwritten"] = out.unwritten;
    j["exit_code"] = out.ExitCode();
    j["scheme"] = job.scheme;
    j["handshake"] = out.handshake;
    j["id_check"] = out.id_check;
    j["simulated_time_us"] = out.sim_time_ns / 1000;
    nlohmann::json ops = nlohmann::json::array();
    for (const auto& oo : out.ops) {
        nlohmann::json o{{"operation", oo.op}, {"result", oo.result}, {"result_name", ResultName(oo.result)}};
        nlohmann::json reps = nlohmann::json::array();
        for (size_t k = 0; k < oo.reports.size(); ++k) {
            const auto& r = oo.reports[k];
            const ReportPlace& pl = oo.places[k];
            nlohmann::json sk = nlohmann::json::array();
            for (int i = 0; i < 4; ++i)
                if (r.mask & (1u << i)) sk.push_back(4 - i);
            nlohmann::json at{{"what", pl.what}};
            if (pl.logical) at["logical_block"] = *pl.logical;
            if (pl.page) at["page"] = *pl.page;
            if (pl.offset) at["page_plus_word_offset"] = *pl.offset;
            for (const auto& [socket, b] : pl.device) at["device_block"][std::to_string(socket)] = b;
            reps.push_back({{"op", DevOpName(r.op)}, {"op_code", uint32_t(r.op)}, {"mask", Hex(r.mask, 2)},
                            {"sockets", sk}, {"address", r.address}, {"address_hex", Hex(r.address, 8)},
                            {"at", at}, {"data", r.data}});
        }
        o["failure_reports"] = reps;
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
            if (so.states[k] == "fail") st["code"] = code, st["name"] = ResultName(code);
            if (!so.why[k].empty()) st["why"] = so.why[k];
            steps.push_back(st);
        }
        // The job's operations that never ran (the job stopped before them).
        for (size_t i = 0; i < job.operations.size(); ++i) {
            bool ran = false;
            for (const auto& oo : out.ops) ran = ran || oo.job_index == int(i);
            if (!ran)
                steps.push_back({{"operation", job.operations[i]}, {"state", "skipped"},
                                 {"why", out.interrupted ? "the run was interrupted before it" : "the job stopped before it"}});
        }
        s["operations"] = steps;
        s["bad_blocks"] = so.bad_blocks;
        auto pl = out.placement.find(so.socket);
        if (pl != out.placement.end()) s["placement"] = PlacementJson(pl->second);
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
    j["warnings"] = out.warnings;
    nlohmann::json pdr = nlohmann::json::array();
    for (const auto& r : out.powerdown_reports)
        pdr.push_back({{"op", DevOpName(r.op)}, {"mask", Hex(r.mask, 2)}, {"address", r.address}, {"data", r.data}});
    j["powerdown_reports"] = pdr;
    j["device_records"] = out.dev_records;
    j["protocol_errors"] = out.protocol_errors;
    j["timing_warnings"] = out.timing_warnings;
    if (out.raised)
        j["raised"] = {{"code", out.raised->code}, {"line", out.raised->line}, {"file", out.raised->file},
                       {"text", out.raised->has_text ? nlohmann::json(out.raised->text) : nlohmann::json()},
                       {"during", out.raised_during}};
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace nandhost
