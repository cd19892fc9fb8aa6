#include "Job.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace nandhost {

using nlohmann::json;

namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw JobError(where + ": " + what); }

void OnlyKeys(const json& obj, const std::string& where, const std::set<std::string>& allowed)
{
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (!allowed.count(it.key())) Fail(where, "unknown key \"" + it.key() + "\"");
}

uint32_t U32(const json& v, const std::string& where)
{
    if (!v.is_number_integer() && !v.is_number_unsigned()) Fail(where, "expected a whole number");
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u > 0xFFFFFFFFull) Fail(where, "value out of 32-bit range");
        return uint32_t(u);
    }
    const int64_t s = v.get<int64_t>();
    // -1 and other negative values are the 32-bit two's complement the host stores.
    if (s < INT32_MIN || s > int64_t(UINT32_MAX)) Fail(where, "value out of 32-bit range");
    return uint32_t(s);
}

const std::set<std::string> kOperations = {"erase", "blankcheck", "program", "verify", "read", "protect"};
const std::set<std::string> kFpgas = {"standard", "accelerated", "streaming"};
const std::set<std::string> kFaultKinds = {"program_fail", "erase_fail", "stuck_busy", "wrong_id",
                                           "bit_flips",    "empty",      "otp_filled", "otp_protected"};

FaultSpec ParseFault(const json& f, const std::string& where)
{
    if (!f.is_object()) Fail(where, "expected an object");
    OnlyKeys(f, where, {"kind", "block", "page", "count", "seed", "id"});
    FaultSpec s;
    if (!f.contains("kind") || !f["kind"].is_string()) Fail(where, "\"kind\" (a string) is required");
    s.kind = f["kind"].get<std::string>();
    if (!kFaultKinds.count(s.kind)) Fail(where, "unknown fault kind \"" + s.kind + "\"");
    if (f.contains("block")) s.block = U32(f["block"], where + ".block");
    if (f.contains("page")) s.page = U32(f["page"], where + ".page");
    if (f.contains("count")) s.count = U32(f["count"], where + ".count");
    if (f.contains("seed")) s.seed = U32(f["seed"], where + ".seed");
    if (s.block && *s.block >= 2048) Fail(where + ".block", "beyond the device's 2048 blocks");
    if (s.page && *s.page >= 64) Fail(where + ".page", "beyond the block's 64 pages");
    if (f.contains("id")) {
        if (!f["id"].is_array()) Fail(where + ".id", "expected an array of bytes");
        for (const auto& b : f["id"]) {
            const uint32_t v = U32(b, where + ".id");
            if (v > 0xFF) Fail(where + ".id", "not a byte");
            s.id_bytes.push_back(uint8_t(v));
        }
    }
    return s;
}

}  // namespace

Job JobParse(const std::string& text, const std::filesystem::path& baseDir)
{
    json j;
    try {
        j = json::parse(text);
    } catch (const json::parse_error& e) {
        Fail("job", std::string("not valid JSON: ") + e.what());
    }
    if (!j.is_object()) Fail("job", "expected an object");
    OnlyKeys(j, "job", {"image", "otp_image", "scheme", "options", "job_strings", "fpga", "operations", "sockets"});
    Job job;
    if (!j.contains("image") || !j["image"].is_string()) Fail("job.image", "a path (string) is required");
    job.image = baseDir / j["image"].get<std::string>();
    if (j.contains("otp_image")) {
        if (!j["otp_image"].is_string()) Fail("job.otp_image", "expected a path");
        job.otp_image = baseDir / j["otp_image"].get<std::string>();
    }
    if (!j.contains("scheme")) Fail("job.scheme", "the \"Bad block handling type\" ID is required");
    job.scheme = U32(j["scheme"], "job.scheme");
    if (j.contains("options")) {
        if (!j["options"].is_object()) Fail("job.options", "expected an object");
        for (auto it = j["options"].begin(); it != j["options"].end(); ++it) {
            const std::string where = "job.options[\"" + it.key() + "\"]";
            if (it.key() == "Bad block handling type") Fail(where, "give the scheme as \"scheme\"");
            if (it->is_string())
                job.options[it.key()] = it->get<std::string>();
            else
                job.options[it.key()] = U32(*it, where);
        }
    }
    if (j.contains("job_strings")) {
        if (!j["job_strings"].is_object()) Fail("job.job_strings", "expected an object of index: text");
        for (auto it = j["job_strings"].begin(); it != j["job_strings"].end(); ++it) {
            const std::string where = "job.job_strings[\"" + it.key() + "\"]";
            const std::string& k = it.key();
            if (k.empty() || k.size() > 3 || k.find_first_not_of("0123456789") != std::string::npos)
                Fail(where, "the key is a job string index (0-999)");
            if (!it->is_string()) Fail(where, "expected a string");
            job.job_strings[std::stoi(k)] = it->get<std::string>();
        }
    }
    if (j.contains("fpga")) {
        if (!j["fpga"].is_string()) Fail("job.fpga", "expected a string");
        job.fpga = j["fpga"].get<std::string>();
        if (!kFpgas.count(job.fpga)) Fail("job.fpga", "unknown FPGA build \"" + job.fpga + "\"");
    }
    if (!j.contains("operations") || !j["operations"].is_array())
        Fail("job.operations", "a list of operations is required");
    for (const auto& op : j["operations"]) {
        if (!op.is_string() || !kOperations.count(op.get<std::string>()))
            Fail("job.operations", "unknown operation " + op.dump());
        job.operations.push_back(op.get<std::string>());
    }
    if (!j.contains("sockets") || !j["sockets"].is_array() || j["sockets"].empty() || j["sockets"].size() > 4)
        Fail("job.sockets", "a list of one to four sockets is required");
    std::set<int> seen;
    for (size_t i = 0; i < j["sockets"].size(); ++i) {
        const json& s = j["sockets"][i];
        const std::string where = "job.sockets[" + std::to_string(i) + "]";
        if (!s.is_object()) Fail(where, "expected an object");
        OnlyKeys(s, where, {"socket", "bad_blocks", "device", "otp", "faults"});
        SocketSpec spec;
        if (!s.contains("socket")) Fail(where, "\"socket\" (1-4) is required");
        const uint32_t n = U32(s["socket"], where + ".socket");
        if (n < 1 || n > 4) Fail(where + ".socket", "sockets are numbered 1 to 4");
        spec.socket = int(n);
        if (!seen.insert(spec.socket).second) Fail(where + ".socket", "socket listed twice");
        if (s.contains("bad_blocks")) {
            if (!s["bad_blocks"].is_array()) Fail(where + ".bad_blocks", "expected a list of block numbers");
            for (const auto& b : s["bad_blocks"]) {
                const uint32_t blk = U32(b, where + ".bad_blocks");
                if (blk >= 2048) Fail(where + ".bad_blocks", "block " + std::to_string(blk) + " beyond the device");
                spec.bad_blocks.push_back(blk);
            }
        }
        if (s.contains("device")) {
            if (!s["device"].is_string()) Fail(where + ".device", "expected a path");
            spec.device = baseDir / s["device"].get<std::string>();
        }
        if (s.contains("otp")) {
            if (!s["otp"].is_string()) Fail(where + ".otp", "expected a path");
            job.otp_preload[spec.socket] = baseDir / s["otp"].get<std::string>();
        }
        if (s.contains("faults")) {
            if (!s["faults"].is_array()) Fail(where + ".faults", "expected a list");
            for (size_t k = 0; k < s["faults"].size(); ++k)
                spec.faults.push_back(ParseFault(s["faults"][k], where + ".faults[" + std::to_string(k) + "]"));
        }
        job.sockets.push_back(std::move(spec));
    }
    return job;
}

Job JobLoad(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) throw JobError(file.string() + ": cannot open the job file");
    std::stringstream ss;
    ss << in.rdbuf();
    Job job = JobParse(ss.str(), file.parent_path());
    job.path = file;
    return job;
}

}  // namespace nandhost
