/*
 * Turns the text of a job file into a checked Job, or throws a JobError that names the place and
 * the problem. JobLoad reads the file through FileRead, which goes by FileCheck first, and hands
 * the text to JobParse. JobParse refuses text that is not UTF-8, checks depth, lengths and
 * duplicate keys while the JSON is read, then goes through the finished value key by key. Numbers
 * pass through U32, paths through PathOf and faults through ParseFault; each takes the dotted
 * place of its value for the message. The first problem ends the work, so a caller gets a whole
 * Job or none.
 */
#include "Job.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace nandhost {

using nlohmann::json;

namespace {

// Length of the well-formed UTF-8 character at text[at], 0 when the bytes there are not one.
size_t Utf8CharLength(const std::string& text, size_t at)
{
    // Past the end this gives 0, which lies below every allowed range of a later byte, so a
    // character cut off by the end of the text fails the same tests as a wrong byte.
    const auto byte = [&](size_t k) { return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u; };
    const unsigned c = byte(0);
    if (c < 0x80) return 1;
    size_t n = 0;
    unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
    // C0, C1 and F5 to FF start no character and end in the last branch. The narrowed second byte
    // refuses overlong forms (E0 80), surrogates (ED A0) and values past U+10FFFF (F4 90).
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    else return 0;
    if (byte(1) < lo || byte(1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
    return n;
}

}  // namespace

// kShown counts bytes of the input, not characters. The result can be a little longer, by the
// "..." or by a last character that ends the text.
std::string Prefix(const std::string& text, size_t kShown)
{
    // Whole characters only, and bytes that are not UTF-8 shown as '?': a message is always text.
    std::string t;
    size_t at = 0;
    while (at < text.size() && at < kShown) {
        const size_t n = Utf8CharLength(text, at);
        // Only one byte is passed over, so a good character right after a bad byte is still found.
        if (n == 0) {
            t += '?';
            ++at;
            continue;
        }
        // With kShown 40, a three-byte character at offset 39 would end at 42. It is left out when
        // more text follows, but kept when it ends the text, where "..." would take as much room.
        if (at + n > kShown && at + n < text.size()) break;
        const unsigned char c = static_cast<unsigned char>(text[at]);
        t += n == 1 && c < 0x20 ? std::string("?") : text.substr(at, n);
        at += n;
    }
    if (at < text.size()) t += "...";
    return t;
}

// Steps by whole characters, so the offset is where a bad sequence starts, not the byte inside it
// that breaks it: "ab" followed by a lone FF gives 2. Empty text is valid.
std::optional<size_t> Utf8Invalid(const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        const size_t n = Utf8CharLength(text, at);
        if (n == 0) return at;
        at += n;
    }
    return std::nullopt;
}

// The shared body of FileRead and FileBytes. Bytes must be a container of one-byte elements with a
// count-and-value constructor and a writable data().
template <class Bytes>
Bytes FileReadAs(const std::filesystem::path& file, const std::string& what, uint64_t maxBytes)
{
    const uint64_t size = FileCheck(file, what, maxBytes, false);
    std::ifstream in(file, std::ios::binary);
    if (!in) throw JobError(file.string() + ": cannot open the " + what);
    // Round brackets are needed: braces would make a container of the two elements size and 0.
    Bytes bytes(size, 0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
    // The size was taken before the file was opened. A file that has shrunk since then gives fewer
    // bytes and is refused, rather than returned with zeros at its end.
    if (in.gcount() != std::streamsize(size)) throw JobError(file.string() + ": cannot read the " + what);
    return bytes;
}

std::string FileRead(const std::filesystem::path& file, const std::string& what, uint64_t maxBytes)
{
    return FileReadAs<std::string>(file, what, maxBytes);
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& file, const std::string& what, uint64_t maxBytes)
{
    return FileReadAs<std::vector<uint8_t>>(file, what, maxBytes);
}

// The tests go from existence to kind to size, so the message names the first thing wrong.
// Symbolic links are followed: a link to a regular file passes.
uint64_t FileCheck(const std::filesystem::path& file, const std::string& what, uint64_t maxBytes, bool wholePages)
{
    std::error_code ec;
    const auto st = std::filesystem::status(file, ec);
    // A missing file can show as an error code or as a status that says not found. Both are
    // tested, and the message has a reason either way.
    if (ec || !std::filesystem::exists(st))
        throw JobError(file.string() + ": cannot open the " + what + (ec ? ": " + ec.message() : ": no such file"));
    if (!std::filesystem::is_regular_file(st)) throw JobError(file.string() + ": the " + what + " is not a regular file");
    const uint64_t size = std::filesystem::file_size(file, ec);
    // Must come before the size is used: on failure file_size returns the largest value of its
    // type, which would be reported as a file that is too big.
    if (ec) throw JobError(file.string() + ": cannot read the " + what + ": " + ec.message());
    if (size == 0) throw JobError(file.string() + ": the " + what + " is empty");
    if (size > maxBytes)
        throw JobError(file.string() + ": the " + what + " holds " + std::to_string(size) + " bytes, more than the " +
                       std::to_string(maxBytes) + " it can hold");
    // A block of 64 pages, 135168 bytes, passes; one byte more leaves a remainder of 1 and is
    // refused.
    if (wholePages && size % kPageBytes != 0)
        throw JobError(file.string() + ": the " + what + " holds " + std::to_string(size) + " bytes, not a whole number of " +
                       std::to_string(kPageBytes) + "-byte pages");
    return size;
}

namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw JobError(where + ": " + what); }

// A value in a message: its JSON text, at most a short prefix of it.
std::string Short(const json& v) { return Prefix(v.dump()); }

// Makes a mistyped key an error instead of a setting silently left at its default. obj must be an
// object, which callers test first.
void OnlyKeys(const json& obj, const std::string& where, const std::set<std::string>& allowed)
{
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (!allowed.count(it.key())) Fail(where, "unknown key \"" + Prefix(it.key()) + "\"");
}

// A relative path is taken from baseDir, while an absolute one replaces it, as the / operator of
// std::filesystem does. Whether the file exists is not tested here.
std::filesystem::path PathOf(const json& v, const std::string& where, const std::filesystem::path& baseDir)
{
    if (!v.is_string()) Fail(where, "expected a path (a string)");
    const std::string& p = v.get_ref<const std::string&>();
    if (p.empty()) Fail(where, "the path is empty");
    // JSON can carry a NUL as an escape, and a system call would take the path only up to it, so
    // another file than the one written would be opened.
    if (p.find('\0') != std::string::npos) Fail(where, "the path holds a NUL byte");
    return baseDir / p;
}

[[noreturn]] void TooLarge(const std::string& where, const std::string& number)
{
    Fail(where, number + " is too large (a 32-bit value: -2147483648 to 4294967295)");
}

// Takes -2147483648 to 4294967295 and returns the low 32 bits, so -1 becomes 4294967295. Callers
// with a smaller range need only test the upper end: a negative number arrives as a huge one and
// fails there too.
uint32_t U32(const json& v, const std::string& where)
{
    // A whole number past 64 bits reaches here as a floating-point value: too large, not a fraction.
    if (v.is_number_float() && std::abs(v.get<double>()) >= 4294967296.0 && v.get<double>() == std::floor(v.get<double>()))
        TooLarge(where, Short(v));
    // Fractions, strings, booleans and null end here, and so does 1.0, which JSON reading keeps as
    // floating point.
    if (!v.is_number_integer() && !v.is_number_unsigned()) Fail(where, "expected a whole number");
    // The reader stores a number without a minus sign as unsigned, so this branch takes those and
    // the signed one below takes the negatives.
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u > 0xFFFFFFFFull) TooLarge(where, Short(v));
        return uint32_t(u);
    }
    const int64_t s = v.get<int64_t>();
    // -1 and other negative values are the 32-bit two's complement the host stores.
    if (s < INT32_MIN || s > int64_t(UINT32_MAX)) TooLarge(where, Short(v));
    return uint32_t(s);
}

// The deepest place a job uses is the "id" array of a fault, six levels down, so the limit leaves
// room to spare.
constexpr int kMaxDepth = 16;
// Counted in bytes, for keys and string values alike, anywhere in the job.
constexpr size_t kMaxString = 4096;
constexpr size_t kMaxOptionName = 100;
constexpr uint64_t kMaxJobBytes = 1u << 20;

// Names are matched exactly, case included. A name added here passes JobParse and is handed on in
// Job::operations as text.
const std::set<std::string> kOperations = {"erase", "blankcheck", "program", "verify", "read", "protect"};
const std::set<std::string> kFpgas = {"standard", "accelerated", "streaming"};
// Each fault kind and the keys it takes besides "kind".
const std::map<std::string, std::vector<std::string>> kFaultKeys = {
    {"program_fail", {"block", "page"}},
    {"erase_fail", {"block"}},
    {"stuck_busy", {"block"}},
    {"wrong_id", {"id"}},
    {"bit_flips", {"block", "page", "count", "seed"}},
    {"empty", {}},
    {"otp_filled", {"count"}},
    {"otp_protected", {}},
};

// 2112 bytes of 8 bits: 16896, the most bits one page can have flipped.
constexpr uint32_t kPageBits = kPageBytes * 8;
constexpr size_t kMaxFaults = 64;
constexpr size_t kMaxIdBytes = 8;

// Checks run from the kind, to the keys that kind takes, to the values and then to how they fit
// together. The later checks rely on this: a "count" can only belong to bit_flips or otp_filled
// once the keys have passed.
FaultSpec ParseFault(const json& f, const std::string& where)
{
    if (!f.is_object()) Fail(where, "expected an object");
    FaultSpec s;
    // The key is tested with contains first, because operator[] on a const json must not be given
    // a key that is absent. The same order is kept wherever this code looks up an optional key.
    if (!f.contains("kind") || !f["kind"].is_string()) Fail(where, "\"kind\" (a string) is required");
    s.kind = f["kind"].get<std::string>();
    const auto kind = kFaultKeys.find(s.kind);
    if (kind == kFaultKeys.end()) Fail(where, "unknown fault kind \"" + Prefix(s.kind) + "\"");
    // A key its kind does not take would be ignored: refused, with the keys the kind takes.
    for (auto it = f.begin(); it != f.end(); ++it) {
        const auto& takes = kind->second;
        if (it.key() == "kind" || std::find(takes.begin(), takes.end(), it.key()) != takes.end()) continue;
        std::string list;
        // Each step writes the quotes between two names and the message closes the last one. For
        // bit_flips this gives "block", "page", "count" and "seed".
        for (size_t k = 0; k < takes.size(); ++k)
            list += (k == 0 ? "\"" : k + 1 == takes.size() ? "\" and \"" : "\", \"") + takes[k];
        Fail(where, "fault \"" + s.kind + "\" takes no key \"" + Prefix(it.key()) + "\" (" +
                        (takes.empty() ? std::string("it takes no keys") : "it takes " + list + "\"") + ")");
    }
    if (f.contains("block")) s.block = U32(f["block"], where + ".block");
    if (f.contains("page")) s.page = U32(f["page"], where + ".page");
    if (f.contains("count")) s.count = U32(f["count"], where + ".count");
    if (f.contains("seed")) s.seed = U32(f["seed"], where + ".seed");
    // Also catches negative numbers: -1 has become 4294967295 by now.
    if (s.block && *s.block >= 2048) Fail(where + ".block", "beyond the device's 2048 blocks");
    if (s.page && *s.page >= 64) Fail(where + ".page", "beyond the block's 64 pages");
    if (s.page && !s.block) Fail(where + ".page", "a page needs its \"block\"");
    // For stuck_busy and bit_flips the block stays optional, and an absent one is passed on as an
    // empty optional.
    if ((s.kind == "program_fail" || s.kind == "erase_fail") && !s.block) Fail(where, s.kind + " needs a \"block\"");
    if (s.count && s.kind == "bit_flips" && (*s.count == 0 || *s.count > kPageBits))
        Fail(where + ".count", "bits flipped per page read: 1 to " + std::to_string(kPageBits) + " (the bits of a page)");
    if (s.count && s.kind == "otp_filled" && (*s.count == 0 || *s.count > 30))
        Fail(where + ".count", "OTP pages filled: 1 to 30");
    // The bytes keep their order and may repeat. Without the key id_bytes stays empty, which an
    // "id" array in the job can never produce, since an empty one is refused.
    if (f.contains("id")) {
        if (!f["id"].is_array() || f["id"].empty() || f["id"].size() > kMaxIdBytes)
            Fail(where + ".id", "expected an array of 1 to " + std::to_string(kMaxIdBytes) + " bytes");
        for (const auto& b : f["id"]) {
            const uint32_t v = U32(b, where + ".id");
            // A negative number fails here as well, as U32 has made it larger than 255.
            if (v > 0xFF) Fail(where + ".id", "not a byte");
            s.id_bytes.push_back(uint8_t(v));
        }
    }
    return s;
}

}  // namespace

// baseDir is where relative paths in the job start. The UTF-8 test has to come first: messages
// quote values through dump(), which throws its own exception on text that is not UTF-8. Apart
// from name, which stands for the file as a whole, places in messages start at "job".
Job JobParse(const std::string& text, const std::filesystem::path& baseDir, const std::string& name)
{
    // Text that is not UTF-8 is named by its first byte that is not, before it is read as JSON.
    if (const auto at = Utf8Invalid(text)) {
        // Room for "0x", two digits and the closing NUL; the cast to unsigned char keeps bytes
        // from 80h up from being printed sign-extended.
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", unsigned(static_cast<unsigned char>(text[*at])));
        Fail(name, "invalid UTF-8 at byte offset " + std::to_string(*at) + " (" + hex + ")");
    }
    json j;
    // Nesting depth, string lengths and duplicated keys are checked while the text is read, so
    // that no hostile value is ever built whole.
    struct Level {
        bool array = false;
        std::string key;   // in an object: the key of the value being read
        size_t index = 0;  // in an array: the index of the value being read
        std::set<std::string> keys;
    };
    // One entry for each object or array that is open, outermost first. The parse callback keeps
    // it up to date and place() reads it. It lives outside the try block because it is still
    // needed after the reader has thrown.
    std::vector<Level> levels;
    // Where the value being read sits: "job.sockets[0].faults[1].block", "job.options[\"Name\"]".
    auto place = [&] {
        std::string at = "job";
        for (size_t k = 0; k < levels.size(); ++k) {
            const Level& l = levels[k];
            // Keys directly under "options" and "job_strings" are free text, so they are shown in
            // brackets and quotes, as the checks further down show them.
            const bool named = k > 0 && !levels[k - 1].array && (levels[k - 1].key == "options" || levels[k - 1].key == "job_strings");
            if (l.array) at += "[" + std::to_string(l.index) + "]";
            else if (named) at += "[\"" + Prefix(l.key) + "\"]";
            else at += "." + Prefix(l.key);
        }
        return at;
    };
    // Called by the reader at each step. It returns true to keep every value; a refusal is a
    // JobError, which neither catch below takes, so it goes straight to the caller.
    auto check = [&](int depth, json::parse_event_t ev, json& parsed) {
        if (depth > kMaxDepth) Fail("job", "nested deeper than " + std::to_string(kMaxDepth) + " levels");
        switch (ev) {
        case json::parse_event_t::object_start: levels.emplace_back(); break;
        case json::parse_event_t::array_start: levels.push_back({true, {}, 0, {}}); break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            if (!levels.empty()) levels.pop_back();
            // The container just closed was itself a value of its parent. When the parent is an
            // array, its index moves on to the next element, as it does after a plain value.
            if (!levels.empty() && levels.back().array) ++levels.back().index;
            break;
        case json::parse_event_t::key: {
            const std::string& k = parsed.get_ref<const std::string&>();
            if (k.size() > kMaxString) Fail("job", "a key longer than " + std::to_string(kMaxString) + " characters: \"" + Prefix(k) + "\"");
            // The set is needed because the reader itself accepts a repeated key and lets one
            // value replace the other, which could not be seen once the value is built.
            if (!levels.empty() && !levels.back().keys.insert(k).second) Fail("job", "key \"" + Prefix(k) + "\" given twice in one object");
            if (!levels.empty()) levels.back().key = k;
            break;
        }
        case json::parse_event_t::value:
            if (parsed.is_string() && parsed.get_ref<const std::string&>().size() > kMaxString)
                Fail("job", "a string longer than " + std::to_string(kMaxString) + " characters: " + Short(parsed));
            if (!levels.empty() && levels.back().array) ++levels.back().index;
            break;
        default: break;
        }
        return true;
    };
    try {
        j = json::parse(text, check);
    } catch (const json::parse_error& e) {
        // The reader's own place and reason ("at line 3, column 7: syntax error ..."), without its
        // exception name.
        std::string why = e.what();
        // The reader's text begins with its exception name in square brackets. If no " at line "
        // is found, the text after the bracket is used, and with no bracket either, npos + 1 wraps
        // to 0 and the whole text is kept.
        const size_t at = why.find(" at line ");
        why = at != std::string::npos ? why.substr(at + 1) : why.substr(why.find(']') + 1);
        throw JobError(name + ": not valid JSON " + Prefix(why, 160));
    } catch (const json::out_of_range& e) {
        // A number past what a double holds (1e400): named by its place, quoted as written.
        const std::string what = e.what();
        const size_t q = what.find('\'');
        const std::string number = q == std::string::npos ? "a number" : what.substr(q + 1, what.rfind('\'') - q - 1);
        // The reader threw before the callback saw the number, so levels still points at it: 1e400
        // as the "socket" of the first socket is reported at job.sockets[0].socket.
        TooLarge(place(), Prefix(number));
    }
    if (!j.is_object()) Fail("job", "expected an object");
    OnlyKeys(j, "job", {"image", "otp_image", "scheme", "options", "job_strings", "fpga", "work_space", "operations",
                         "sockets"});
    Job job;
    if (!j.contains("image") || !j["image"].is_string()) Fail("job.image", "a path (string) is required");
    job.image = PathOf(j["image"], "job.image", baseDir);
    if (j.contains("otp_image")) job.otp_image = PathOf(j["otp_image"], "job.otp_image", baseDir);
    if (!j.contains("scheme")) Fail("job.scheme", "the \"Bad block handling type\" ID is required");
    // Required even though Job has a default, so the scheme is always one the job names.
    job.scheme = U32(j["scheme"], "job.scheme");
    if (j.contains("options")) {
        if (!j["options"].is_object()) Fail("job.options", "expected an object");
        for (auto it = j["options"].begin(); it != j["options"].end(); ++it) {
            const std::string where = "job.options[\"" + Prefix(it.key()) + "\"]";
            if (it.key().size() > kMaxOptionName)
                Fail(where, "an option name is at most " + std::to_string(kMaxOptionName) + " characters");
            // The scheme has a single place in a job, so two different values cannot be given for
            // it.
            if (it.key() == "Bad block handling type") Fail(where, "give the scheme as \"scheme\"");
            // The JSON type picks the kind of value stored: "5" stays text and 5 becomes a number.
            // Booleans, null and fractions are refused by U32.
            if (it->is_string())
                job.options[it.key()] = it->get<std::string>();
            else
                job.options[it.key()] = U32(*it, where);
        }
    }
    if (j.contains("job_strings")) {
        if (!j["job_strings"].is_object()) Fail("job.job_strings", "expected an object of index: text");
        for (auto it = j["job_strings"].begin(); it != j["job_strings"].end(); ++it) {
            const std::string where = "job.job_strings[\"" + Prefix(it.key()) + "\"]";
            const std::string& k = it.key();
            // At most three digits, so the stoi calls below can neither throw nor overflow.
            if (k.empty() || k.size() > 3 || k.find_first_not_of("0123456789") != std::string::npos)
                Fail(where, "the key is a job string index (0-999)");
            if (!it->is_string()) Fail(where, "expected a string");
            const std::string& value = it->get_ref<const std::string&>();
            // The user-data size is a decimal number of bytes the engine keeps in 32 bits.
            if (std::stoi(k) == 18) {
                if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
                    Fail(where, "the user data size is a decimal number of bytes, not " + Short(*it));
                // Digits are counted without leading zeros, and more than 10 are refused before
                // stoull, which would throw on a number past 64 bits. "00042" counts as 5 - 3 = 2
                // digits; "000" finds no other digit, so min makes the count 0 and the value is 0.
                // The text is stored as written, zeros included.
                if (value.size() - std::min(value.find_first_not_of('0'), value.size()) > 10 || std::stoull(value) > 0xFFFFFFFFull)
                    Fail(where, "the user data size " + Short(*it) + " is too large (at most 4294967295 bytes)");
            }
            job.job_strings[std::stoi(k)] = value;
        }
    }
    if (j.contains("fpga")) {
        if (!j["fpga"].is_string()) Fail("job.fpga", "expected a string");
        job.fpga = j["fpga"].get<std::string>();
        if (!kFpgas.count(job.fpga)) Fail("job.fpga", "unknown FPGA build \"" + Prefix(job.fpga) + "\"");
    }
    if (j.contains("work_space")) {
        job.work_space = U32(j["work_space"], "job.work_space");
        if (job.work_space > kMaxWorkSpace)
            Fail("job.work_space", "the host's work space holds at most " + std::to_string(kMaxWorkSpace) + " bytes");
    }
    if (!j.contains("operations") || !j["operations"].is_array())
        Fail("job.operations", "a list of operations is required");
    // Order and repeats are kept as given.
    for (const auto& op : j["operations"]) {
        if (!op.is_string() || !kOperations.count(op.get<std::string>()))
            Fail("job.operations", "unknown operation " + Short(op));
        job.operations.push_back(op.get<std::string>());
    }
    if (!j.contains("sockets") || !j["sockets"].is_array() || j["sockets"].empty() || j["sockets"].size() > 4)
        Fail("job.sockets", "a list of one to four sockets is required");
    // Socket numbers used so far. Sockets may come in any order and leave gaps, but each number
    // must appear once, since otp_preload is keyed by it.
    std::set<int> seen;
    for (size_t i = 0; i < j["sockets"].size(); ++i) {
        const json& s = j["sockets"][i];
        const std::string where = "job.sockets[" + std::to_string(i) + "]";
        if (!s.is_object()) Fail(where, "expected an object");
        OnlyKeys(s, where, {"socket", "bad_blocks", "bad_block_style", "device", "otp", "faults"});
        SocketSpec spec;
        if (!s.contains("socket")) Fail(where, "\"socket\" (1-4) is required");
        const uint32_t n = U32(s["socket"], where + ".socket");
        if (n < 1 || n > 4) Fail(where + ".socket", "sockets are numbered 1 to 4");
        spec.socket = int(n);
        if (!seen.insert(spec.socket).second) Fail(where + ".socket", "socket listed twice");
        if (s.contains("bad_blocks")) {
            if (!s["bad_blocks"].is_array() || s["bad_blocks"].size() > 2048)
                Fail(where + ".bad_blocks", "expected a list of at most 2048 block numbers");
            std::set<uint32_t> listed;
            for (const auto& b : s["bad_blocks"]) {
                const uint32_t blk = U32(b, where + ".bad_blocks");
                if (blk >= 2048) Fail(where + ".bad_blocks", "block " + std::to_string(blk) + " beyond the device");
                // The set only finds repeats; the list itself keeps the job's order.
                if (!listed.insert(blk).second) Fail(where + ".bad_blocks", "block " + std::to_string(blk) + " listed twice");
                spec.bad_blocks.push_back(blk);
            }
        }
        if (s.contains("bad_block_style")) {
            const json& st = s["bad_block_style"];
            if (!st.is_string() || (st != "mark" && st != "zeros"))
                Fail(where + ".bad_block_style", "\"mark\" (00h in spare byte 0) or \"zeros\" (00h throughout the block)");
            spec.bad_block_zeros = st == "zeros";
        }
        if (s.contains("device")) spec.device = PathOf(s["device"], where + ".device", baseDir);
        // Kept in the Job under the socket's number, not in the SocketSpec, so it needs the number
        // checked above.
        if (s.contains("otp")) job.otp_preload[spec.socket] = PathOf(s["otp"], where + ".otp", baseDir);
        if (s.contains("faults")) {
            if (!s["faults"].is_array() || s["faults"].size() > kMaxFaults)
                Fail(where + ".faults", "expected a list of at most " + std::to_string(kMaxFaults) + " faults");
            for (size_t k = 0; k < s["faults"].size(); ++k)
                spec.faults.push_back(ParseFault(s["faults"][k], where + ".faults[" + std::to_string(k) + "]"));
        }
        job.sockets.push_back(std::move(spec));
    }
    // Tested last, so a job with an empty list first hears of any other mistake in it.
    if (job.operations.empty()) Fail("job.operations", "the list is empty; name at least one operation");
    return job;
}

// Relative paths in the job start at the job file's own folder, not the current one. For a bare
// file name that folder is empty and the paths stay relative to the current folder.
Job JobLoad(const std::filesystem::path& file)
{
    Job job = JobParse(FileRead(file, "job file", kMaxJobBytes), file.parent_path(), file.string());
    // Set here because JobParse is given only the text; a Job parsed directly from text has an
    // empty path.
    job.path = file;
    return job;
}

}  // namespace nandhost
