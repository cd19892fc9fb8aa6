// The options probe: finds every option the engine and a scheme can read on this device by running
// the scheme against the host, and the checks nandhost makes of a job's options before it starts.
//
// Initialize runs again and again. A run that stops with an error naming an option the job left
// out has found a required option: the next run gives it a stand-in value, and a stand-in the
// scheme refuses is replaced by the next candidate. Once Initialize passes, each option is tried
// with a few values to find the options it brings in (a partition's length once its start is
// given). Then a trial job on a small image (power-up, erase, program, verify, read) finds what
// the later steps read. What absence gives and the values taken come from the engine's table of
// its options; the scheme's notes add what running it does not show.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

#include "RunnerInternal.h"
#include "bbm/BadBlockMgr.h"
#include "nand/EngineOptions.h"

namespace nandhost {

namespace {

constexpr const char* kSchemeOption = "Bad block handling type";
constexpr const char* kCheckMark = "Check BB Marker In DataFile";

// Stand-in values, tried in this order until the scheme takes one.
const uint32_t kNumberCandidates[] = {0, 1, 2, 4, 8, 16, 64, 256, 1024, 2047, 0xFFFFFFFFu};
const char* const kStringCandidates[] = {"1", "A"};
constexpr size_t kNumberCount = sizeof kNumberCandidates / sizeof kNumberCandidates[0];
constexpr size_t kStringCount = sizeof kStringCandidates / sizeof kStringCandidates[0];
// Values an option is tried with to find the options it brings in.
const uint32_t kExploreNumbers[] = {4, 1, 0, 0xFFFFFFFFu};
// Blocks of the listing's image.
constexpr uint32_t kTrialBlocks = 4;

using Values = std::map<std::string, OptionValue>;

struct Asked {
    std::string name;
    bool number = true;
    std::string step;
};

struct Round {
    std::vector<Asked> asked;  // first read of each name, in order
    std::optional<sim::host::HostError> raised;
    std::string raised_during;
};

// The engine's entry for name, or null.
const engine_options::EngineOption* EngineEntry(const std::string& name)
{
    for (const auto& e : engine_options::kEngineOptions)
        if (PatternMatches(e.name, name)) return &e;
    return nullptr;
}

// The scheme's note on name, or null.
const BadBlockMgr::BB_OPTION_NOTE* NoteEntry(const BadBlockMgr::BB_SCHEME_NOTES* notes, const std::string& name)
{
    if (notes == nullptr) return nullptr;
    for (const auto& o : notes->Options)
        if (o.Name != nullptr && PatternMatches(o.Name, name)) return &o;
    return nullptr;
}

// pattern with what where "%d" stands.
std::string Numbered(const std::string& pattern, const std::string& what)
{
    std::string s = pattern;
    if (const size_t at = s.find("%d"); at != std::string::npos) s.replace(at, 2, what);
    return s;
}

// A note's pattern as the listing shows it: "N" where the number goes.
std::string Shown(const std::string& pattern) { return Numbered(pattern, "N"); }

// The number name carries where pattern has "%d" (name matches pattern); 0 when it has none.
uint32_t NumberIn(const std::string& pattern, const std::string& name)
{
    const size_t at = pattern.find("%d");
    if (at == std::string::npos || name.size() < pattern.size() - 2) return 0;
    const std::string digits = name.substr(at, name.size() - (pattern.size() - 2));
    return digits.empty() || digits.size() > 9 ? 0 : uint32_t(std::stoul(digits));
}

// The note says the job stops without option name.
bool NoteRequires(const BadBlockMgr::BB_OPTION_NOTE& o, const std::string& name)
{
    return o.Absent == nullptr || (o.RequiredTo != 0 && NumberIn(o.Name, name) <= o.RequiredTo);
}


// What the notes say of an option into its listing entry; the probe's own findings stay (an option
// the scheme refuses the default of on this device stays required).
void Noted(OptionRead& r, const BadBlockMgr::BB_OPTION_NOTE& o)
{
    r.noted = true;
    if (std::strstr(o.Name, "%d") != nullptr) {
        r.pattern = o.Name;
        if (o.Numbered != nullptr) r.numbered = o.Numbered;
    }
    if (o.Absent != nullptr) r.absent = o.Absent;
    r.noted_required = NoteRequires(o, r.name);
    r.noted_text = o.Text;
    if (r.unread) r.number = !o.Text;
    if (r.noted_required) r.required = true;
    if (o.Accepted != nullptr) r.accepted = o.Accepted;
    if (o.HasDefault) r.default_value = o.Default;
}

// A small image: pseudo-random main areas, erased spare areas, in whole blocks.
std::vector<uint8_t> TrialImage(uint32_t blocks)
{
    std::vector<uint8_t> img(size_t(blocks) * kBlockBytes, 0xFF);
    uint32_t seed = 7;
    for (size_t i = 0; i < img.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        if (i % kPageBytes < 2048 && (i / kPageBytes) % 64 != 63) img[i] = uint8_t(seed >> 24);
    }
    return img;
}

Job TrialJob(uint32_t scheme, const Values& v, const std::map<int, std::string>& jobStrings)
{
    Job job;
    job.scheme = scheme;
    job.options = v;
    job.job_strings = jobStrings;
    job.operations = {"erase", "program", "verify", "read"};
    for (int s = 1; s <= 4; ++s) job.sockets.push_back({s, {}, std::nullopt, {}});
    return job;
}

// Initialize alone, on the board the job sets up (its sockets, devices, image and options).
Round InitializeRound(const Job& job, JobImage& img, bool erasedTail = false)
{
    Round r;
    sim::HostRig rig;
    sim::ose::DebugClear();
    BoardSetUp(job, img, rig);
    // The listing's small image reads as a whole device's image with its other blocks erased.
    if (erasedTail) rig.host.ImageErasedTailSet(uint64_t(dt::kBlocks) * kBlockBytes);
    std::set<std::string> seen;
    rig.host.on_option_read = [&](const char* name, bool number, bool) {
        if (seen.insert(name).second) r.asked.push_back({name, number, "initialize"});
    };
    {
        Module module(rig.host);
        auto* fa = dynamic_cast<FlashAlg64*>(module.Handshake());
        if (fa != nullptr) {
            r.raised = rig.host.Call([&] { fa->Initialize(); });
            r.raised_during = "initialize";
            module.Destroy();
        }
    }
    rig.host.on_option_read = nullptr;
    return r;
}

// A whole run of job, for what the steps after Initialize read.
Round TrialRound(const Job& job, const RunOptions& opts)
{
    Round r;
    JobOutcome out;
    try {
        out = RunOnce(job, opts, std::nullopt);
    } catch (const JobError&) {
    }
    for (const auto& a : out.options_asked) r.asked.push_back({a.name, a.number, a.step});
    r.raised = out.raised;
    r.raised_during = out.raised_during;
    return r;
}

// The listing's trial image, as a file for the trial job's run.
class TrialFile {
public:
    TrialFile()
        : m_file(std::filesystem::temp_directory_path() / ("nandhost-probe-" + std::to_string(::getpid()) + ".img"))
    {
        const std::vector<uint8_t> bytes = TrialImage(kTrialBlocks);
        std::ofstream(m_file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ~TrialFile()
    {
        std::error_code ec;
        std::filesystem::remove(m_file, ec);
    }
    const std::filesystem::path& Path() const { return m_file; }

private:
    std::filesystem::path m_file;
};

// The option (of names) an error text names; the longest when several do.
std::string Named(const std::string& text, const std::vector<std::string>& names)
{
    std::string best;
    for (const auto& n : names)
        if (n.size() > best.size() && text.find(n) != std::string::npos) best = n;
    return best;
}

bool MissingText(const std::string& text)
{
    return text.find("Missing") != std::string::npos || text.find("Missed") != std::string::npos ||
           text.find("missing") != std::string::npos;
}

class Prober {
public:
    // The listing: a job of four sockets and a small image, with the given options.
    Prober(uint32_t scheme, const Values& given, const std::map<int, std::string>& jobStrings)
        : m_scheme(scheme), m_given(given), m_jobStrings(jobStrings), m_job(TrialJob(scheme, given, jobStrings))
    {
        m_img.blocks = kTrialBlocks;
        m_img.bytes = TrialImage(m_img.blocks);
    }
    // A job's own set-up (sockets, devices, image); its trial is power-up alone.
    Prober(const Job& job, JobImage& img, const RunOptions& opts)
        : m_scheme(job.scheme), m_given(job.options), m_jobStrings(job.job_strings), m_job(job), m_img(std::move(img)),
          m_trialOpts(opts), m_ownJob(true)
    {
    }

    OptionsFound Run()
    {
        OptionsFound found;
        BadBlockMgr::QueryFn q = nullptr;
        if (!BadBlockMgr::GetBBSchemeCallBack(int(m_scheme), &q) || q == nullptr) {
            found.registered = false;
            return found;
        }
        const BadBlockMgr::BB_SCHEME_NOTES* notes = BadBlockMgr::BBSchemeNotesGet(int(m_scheme));
        if (notes != nullptr && notes->OwnDataInSpareByte0 && !m_given.count(kCheckMark)) m_standIn[kCheckMark] = 0u;
        // Values the notes give for options that must agree with each other (a partition list
        // that must fit the device) start the search: the stand-ins alone would not find them.
        // An option's own sample first; then a sample name with "%d" gives every number (0-64) its
        // value, and a name of its own overrides it.
        if (notes != nullptr)
            for (const auto& o : notes->Options)
                if (o.HasSample && std::strstr(o.Name, "%d") == nullptr && !m_given.count(o.Name)) {
                    m_standIn[o.Name] = o.Sample;
                    m_candidate[o.Name] = 0;
                    if (NoteRequires(o, o.Name)) m_required.insert(o.Name);
                }
        if (notes != nullptr)
            for (const bool numbered : {true, false})
                for (const auto& o : notes->Sample) {
                    if ((std::strstr(o.Name, "%d") != nullptr) != numbered) continue;
                    std::vector<std::string> names;
                    if (numbered)
                        for (int k = 0; k <= 64; ++k) names.push_back(Numbered(o.Name, std::to_string(k)));
                    else
                        names.push_back(o.Name);
                    for (const auto& name : names) {
                        if (m_given.count(name)) continue;
                        m_standIn[name] = o.Value;
                        m_candidate[name] = 0;
                        const auto* n = NoteEntry(notes, name);
                        if (n != nullptr && NoteRequires(*n, name)) m_required.insert(name);
                    }
                }

        found.raised = Initialize();
        if (!found.raised) {
            Explore();
            Deepen();
            Trial(found, {});
            // Once more with the values that made Initialize read the most: what the later steps
            // read for partitions and areas that only those values bring in.
            if (!m_richest.empty()) {
                std::optional<std::string> stopped = found.trial_stopped;
                Trial(found, m_richest);
                found.trial_stopped = stopped;
            }
        }
        if (found.raised && notes != nullptr && notes->NotOnThisDevice != nullptr)
            found.not_on_device = notes->NotOnThisDevice;

        // The engine's own options are read for every scheme, also where this scheme stopped first.
        for (const auto& e : engine_options::kEngineOptions) {
            const std::string pat = e.name;
            const size_t at = pat.find("%d");
            for (uint32_t k = 1; k <= (at == std::string::npos ? 1u : e.numbered); ++k) {
                const std::string name = at == std::string::npos ? pat : pat.substr(0, at) + std::to_string(k) + pat.substr(at + 2);
                if (m_number.emplace(name, true).second) {
                    m_order.push_back(name);
                    m_step[name] = "";
                }
            }
        }
        for (const auto& name : m_order) {
            if (name == kSchemeOption) continue;
            OptionRead r;
            r.name = name;
            r.number = m_number[name];
            r.step = m_step[name];
            r.required = m_required.count(name) != 0;
            if (auto it = m_when.find(name); it != m_when.end()) r.when = it->second;
            if (auto it = m_refused.find(name); it != m_refused.end()) r.refused_default = it->second;
            r.probed_required = r.required;
            if (const auto* e = EngineEntry(name)) {
                r.absent = e->absent;
                r.accepted = e->accepted;
            }
            if (name == kCheckMark && notes != nullptr && notes->OwnDataInSpareByte0)
                r.must = "0: the scheme's own pages carry data in spare byte 0, which the check takes for a bad-block "
                         "mark (left on, program stops with 553)";
            if (const auto* o = NoteEntry(notes, name)) {
                if (r.absent.empty()) {
                    Noted(r, *o);
                } else {
                    // An engine option the scheme reads too, with a meaning of its own.
                    r.noted = true;
                    const std::string own = "scheme " + std::to_string(m_scheme) + ": ";
                    if (o->Absent != nullptr) r.absent += "; " + own + o->Absent;
                    if (o->Accepted != nullptr) r.accepted += "; " + own + o->Accepted;
                    if (o->Absent == nullptr) r.required = true;
                }
            }
            found.reads.push_back(std::move(r));
        }
        // What the notes name that no round read: options that values the listing did not try
        // bring in (later partitions of a list, areas of another mode).
        if (notes != nullptr)
            for (const auto& o : notes->Options) {
                if (o.Name == nullptr || std::any_of(found.reads.begin(), found.reads.end(),
                                                     [&](const OptionRead& x) { return PatternMatches(o.Name, x.name); }))
                    continue;
                OptionRead r;
                r.name = Shown(o.Name);
                r.unread = true;
                Noted(r, o);
                found.reads.push_back(std::move(r));
            }
        found.stand_ins = m_standIn;
        return found;
    }

private:
    Round InitializeWith(const Values& v)
    {
        ++m_rounds;
        m_job.options = v;
        return InitializeRound(m_job, m_img, !m_ownJob);
    }

    Values Current(const Values& extra = {}) const
    {
        Values v = m_given;
        for (const auto& [k, x] : m_standIn) v.emplace(k, x);
        for (const auto& [k, x] : extra) v[k] = x;
        return v;
    }

    // Records what a round read; returns the names it read for the first time.
    std::vector<std::string> Learn(const Round& r, const std::string& when)
    {
        std::vector<std::string> fresh;
        for (const auto& a : r.asked) {
            if (!m_number.emplace(a.name, a.number).second) continue;
            m_order.push_back(a.name);
            m_step[a.name] = a.step;
            if (!when.empty()) m_when[a.name] = when;
            fresh.push_back(a.name);
        }
        return fresh;
    }

    std::vector<std::string> Names(const Round& r) const
    {
        std::vector<std::string> v;
        for (const auto& a : r.asked) v.push_back(a.name);
        for (const auto& [k, x] : m_standIn) v.push_back(k);
        return v;
    }

    OptionValue Candidate(const std::string& name, size_t i) const
    {
        if (m_number.at(name)) return kNumberCandidates[i];
        return std::string(kStringCandidates[i]);
    }
    size_t Candidates(const std::string& name) const { return m_number.at(name) ? kNumberCount : kStringCount; }

    // A stopped round: the option its error names gets a stand-in (or the next one). False when
    // nothing the probe gives can change the outcome.
    bool StandInFor(const Round& r, bool learnRequired)
    {
        const std::string text = r.raised->has_text ? r.raised->text : "";
        const std::string name = Named(text, Names(r));
        if (name.empty() || m_given.count(name) || !m_number.count(name)) return false;
        if (m_standIn.count(name)) {
            if (name == kCheckMark) return false;
            size_t& i = m_candidate[name];
            if (++i >= Candidates(name)) return false;
            m_standIn[name] = Candidate(name, i);
            return true;
        }
        if (!learnRequired) return false;
        m_required.insert(name);
        if (!MissingText(text)) m_refused[name] = RaisedText(*r.raised);
        m_candidate[name] = 0;
        m_standIn[name] = Candidate(name, 0);
        return true;
    }

    std::optional<std::string> Initialize(const std::string& when = "", int budget = kRoundBudget)
    {
        std::set<std::string> seen;
        Round r = InitializeWith(Current());
        m_budget = budget;
        while (m_rounds < budget) {
            Learn(r, when);
            if (!r.raised) return std::nullopt;
            if (StandInFor(r, true))
                r = InitializeWith(Current());
            else if (!Improve(r, seen))
                return RaisedText(*r.raised);
        }
        return "no stand-in values found that the scheme takes (last: " + RaisedText(*r.raised) + ")";
    }

    // An option left out that mends the stop (Initialize passes, or stops for another reason than
    // a missing option) is required: its absence stopped the job.
    void Adopt(const std::string& name, const OptionValue& value, const std::string& stopText, const Round& with)
    {
        if (!m_standIn.count(name)) {
            const std::string now = with.raised ? RaisedText(*with.raised) : "";
            if (!with.raised || (now != stopText && !MissingText(now))) {
                m_required.insert(name);
                m_refused[name] = stopText;
            }
            m_candidate[name] = 0;
        }
        m_standIn[name] = value;
    }

    static std::string StopKey(const Round& r)
    {
        return std::to_string(r.asked.size()) + "|" + (r.raised ? RaisedText(*r.raised) : "");
    }

    // A stop that names no option it can be mended by: the options read last (most likely what the
    // scheme checked) are tried with the other candidates. A value that lets Initialize pass, read
    // further, or stop for a new reason is kept. An option the job left out that must be given for
    // Initialize to go on is required.
    bool Improve(Round& r, std::set<std::string>& seen)
    {
        const size_t score = r.asked.size();
        const std::string text = RaisedText(*r.raised);
        seen.insert(StopKey(r));
        // The stand-ins first (the job must give them anyway), then the options left out.
        std::vector<std::string> recent, absent;
        for (auto it = r.asked.rbegin(); it != r.asked.rend() && recent.size() + absent.size() < 8; ++it) {
            const std::string& n = it->name;
            if (n == kSchemeOption || n == kCheckMark || m_given.count(n) || EngineEntry(n) != nullptr) continue;
            (m_standIn.count(n) ? recent : absent).push_back(n);
        }
        recent.insert(recent.end(), absent.begin(), absent.end());
        // Initialize passing or reading further is taken at once; a new stop at the same point only
        // when no option does better.
        std::optional<std::pair<std::string, OptionValue>> fallback;
        std::optional<Round> fallbackRound;
        // Besides the fixed candidates, values next to those the recent options hold and what is
        // left of the device after them (an area that must end at the device's end, a partition
        // that must start after the one before).
        std::vector<uint32_t> near;
        for (const auto& n : recent) {
            auto it = m_standIn.find(n);
            const uint32_t* v = it == m_standIn.end() ? nullptr : std::get_if<uint32_t>(&it->second);
            if (v == nullptr || *v == 0xFFFFFFFFu) continue;
            for (uint32_t x : {*v + 1, *v - 1, dt::kBlocks - *v, dt::kBlocks - 1 - *v})
                if (x < dt::kBlocks && std::find(near.begin(), near.end(), x) == near.end()) near.push_back(x);
        }
        for (const auto& name : recent) {
            auto cur = m_standIn.find(name);
            const size_t fixed = Candidates(name);
            const size_t all = fixed + (m_number[name] ? near.size() : 0);
            for (size_t i = 0; i < all && m_rounds < m_budget; ++i) {
                const OptionValue c = i < fixed ? Candidate(name, i) : OptionValue(near[i - fixed]);
                if (cur != m_standIn.end() && cur->second == c) continue;
                Round t = InitializeWith(Current({{name, c}}));
                if (t.raised && t.asked.size() <= score) {
                    if (!fallback && t.asked.size() == score && !seen.count(StopKey(t))) {
                        fallback.emplace(name, c);
                        fallbackRound = std::move(t);
                    }
                    continue;
                }
                Adopt(name, c, text, t);
                r = std::move(t);
                return true;
            }
        }
        if (fallback) {
            Adopt(fallback->first, fallback->second, text, *fallbackRound);
            r = std::move(*fallbackRound);
            return true;
        }
        return false;
    }

    // Every option read so far, and each option it brings in, tried with a few values: what is
    // read then is listed as read when that option is given.
    void Explore()
    {
        std::vector<std::pair<std::string, Values>> work;
        for (const auto& name : m_order)
            if (name != kSchemeOption && !m_given.count(name) && EngineEntry(name) == nullptr) work.push_back({name, {}});
        // Each option a value brings in is tried in its turn with that value kept, so that chains
        // (a partition count, then each partition's start, end and length) are followed.
        const int budget = m_rounds + 900;
        for (size_t k = 0; k < work.size() && m_rounds < budget; ++k) {
            const auto [name, outer] = work[k];
            const bool number = m_number[name];
            const size_t n = number ? sizeof kExploreNumbers / sizeof kExploreNumbers[0] : kStringCount;
            for (size_t i = 0; i < n && m_rounds < budget; ++i) {
                Values extra = outer;
                extra[name] = number ? OptionValue(kExploreNumbers[i]) : OptionValue(std::string(kStringCandidates[i]));
                const Round r = InitializeWith(Current(extra));
                const std::vector<std::string> fresh = Learn(r, name);
                if (r.asked.size() > m_richestReads) {
                    m_richestReads = r.asked.size();
                    m_richest = extra;
                }
                // An option brought in whose absence then stops Initialize is required with it; an
                // option missed this way is given in its turn, to see what comes after it.
                if (r.raised) {
                    const std::string text = r.raised->has_text ? r.raised->text : "";
                    const std::string culprit = Named(text, Names(r));
                    if (!culprit.empty() && !m_given.count(culprit) && !m_standIn.count(culprit) && MissingText(text)) {
                        if (m_when.count(culprit)) m_required.insert(culprit);
                        if (!extra.count(culprit) && std::find(fresh.begin(), fresh.end(), culprit) == fresh.end())
                            work.push_back({culprit, extra});
                    }
                }
                for (const auto& f : fresh)
                    if (EngineEntry(f) == nullptr) work.push_back({f, extra});
            }
        }
    }

    // From the explored values that made Initialize read the most, the stand-in search once more:
    // it follows the chains those values start (each partition of a count) as far as Initialize
    // goes. What it reads is listed as read when the first of those options is given; the
    // stand-ins and required options of the listing stay as they were.
    void Deepen()
    {
        if (m_richest.empty()) return;
        const Values standIn = m_standIn;
        const std::set<std::string> required = m_required;
        const std::map<std::string, std::string> refused = m_refused;
        const std::map<std::string, size_t> candidate = m_candidate;
        for (const auto& [k, v] : m_richest) m_standIn[k] = v;
        m_budget = m_rounds + 400;
        const bool passed = !Initialize(m_richest.begin()->first, m_budget);
        Values found;
        for (const auto& [k, v] : m_standIn)
            if (!standIn.count(k)) found[k] = v;
        if (passed) m_richest = found;
        m_budget = kRoundBudget;
        m_standIn = standIn;
        m_required = required;
        m_refused = refused;
        m_candidate = candidate;
    }

    // The trial job: the steps after Initialize read what they read; a required option found
    // there gets its stand-in and the trial runs again.
    void Trial(OptionsFound& found, const Values& extra)
    {
        std::optional<TrialFile> file;
        Job job = m_job;
        if (m_ownJob) {
            job.operations.clear();
        } else {
            file.emplace();
            job.image = file->Path();
            m_trialOpts.refuse_unwritten = false;
            m_trialOpts.erased_image_tail = true;
        }
        for (int round = 0; round < 20; ++round) {
            job.options = Current(extra);
            const Round r = TrialRound(job, m_trialOpts);
            Learn(r, "");
            if (!r.raised) return;
            if (r.raised_during == "initialize" || !StandInFor(r, true)) {
                found.trial_stopped = r.raised_during + ": " + RaisedText(*r.raised);
                return;
            }
        }
    }

    uint32_t m_scheme;
    const Values m_given;
    const std::map<int, std::string> m_jobStrings;
    Job m_job;  // the rounds' job: its options are set per round
    JobImage m_img;
    RunOptions m_trialOpts;
    bool m_ownJob = false;
    int m_rounds = 0;
    Values m_richest;  // the explored values with which Initialize read the most
    size_t m_richestReads = 0;
    static constexpr int kRoundBudget = 1500;
    int m_budget = kRoundBudget;  // the rounds the stand-in search may take
    std::vector<std::string> m_order;
    std::map<std::string, bool> m_number;
    std::map<std::string, std::string> m_step;
    std::map<std::string, std::string> m_when;
    std::map<std::string, std::string> m_refused;
    std::set<std::string> m_required;
    Values m_standIn;
    std::map<std::string, size_t> m_candidate;
};

std::string Lower(const std::string& s)
{
    std::string t = s;
    for (auto& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    return t;
}

size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

}  // namespace

bool PatternMatches(const std::string& pat, const std::string& name)
{
    const size_t at = pat.find("%d");
    if (at == std::string::npos) return pat == name;
    const std::string head = pat.substr(0, at), tail = pat.substr(at + 2);
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string mid = name.substr(head.size(), name.size() - head.size() - tail.size());
    return std::all_of(mid.begin(), mid.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

const OptionRead* OptionsFound::Find(const std::string& name) const
{
    for (const auto& r : reads)
        if (r.name == name) return &r;
    for (const auto& r : reads)
        if (!r.pattern.empty() && PatternMatches(r.pattern, name)) return &r;
    return nullptr;
}

std::string OptionsTrialPrint(uint32_t scheme, const std::map<std::string, OptionValue>& options)
{
    const TrialFile file;
    Job job = TrialJob(scheme, options, {});
    job.image = file.Path();
    RunOptions opts;
    opts.erased_image_tail = true;
    std::string print;
    opts.inspect = [&](sim::board::Board& board) {
        // Every programmed page of every device, as one hash per device.
        for (int dut = 0; dut < 4; ++dut) {
            const auto& dev = board.Device(dut);
            uint64_t h = 1469598103934665603ull;
            auto mix = [&](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
            for (uint32_t row = 0; row < dt::kBlocks * 64; ++row) {
                if (dev.PageErased(row)) continue;
                for (int k = 0; k < 4; ++k) mix(uint8_t(row >> (8 * k)));
                const uint8_t* b = dev.PageBytes(row);
                for (size_t i = 0; i < kPageBytes; ++i) mix(b[i]);
            }
            uint8_t otp[kPageBytes];
            for (uint32_t p = 0; p < sim::board::nand::kOtpPages; ++p) {
                dev.OtpPageRead(p, otp);
                for (size_t i = 0; i < kPageBytes; ++i) mix(otp[i]);
            }
            print += "device " + std::to_string(dut) + ": " + std::to_string(h) + "\n";
        }
    };
    JobOutcome out;
    try {
        out = RunOnce(job, opts, std::nullopt);
    } catch (const JobError& e) {
        return std::string("job error: ") + e.what();
    }
    if (out.raised) print += "raised in " + out.raised_during + ": " + RaisedText(*out.raised) + "\n";
    for (const auto& so : out.sockets) {
        print += "socket " + std::to_string(so.socket) + ": " + so.verdict;
        for (const auto& [op, code] : so.results) print += " " + op + "=" + std::to_string(code);
        print += "\n";
    }
    return print;
}

OptionsFound OptionsProbe(uint32_t scheme, const std::map<std::string, OptionValue>& given,
                          const std::map<int, std::string>& jobStrings)
{
    return Prober(scheme, given, jobStrings).Run();
}

const OptionsFound& Listing(uint32_t scheme)
{
    static std::map<uint32_t, OptionsFound> cache;
    auto it = cache.find(scheme);
    if (it == cache.end()) it = cache.emplace(scheme, OptionsProbe(scheme, {}, {})).first;
    return it->second;
}

std::string ClosestName(const std::string& name, const std::vector<std::string>& names)
{
    std::string best;
    size_t bestDistance = 0;
    const std::string low = Lower(name);
    for (const auto& n : names) {
        const size_t d = EditDistance(low, Lower(n));
        if (best.empty() || d < bestDistance) best = n, bestDistance = d;
    }
    // Close: at most a third of the name differs.
    if (best.empty() || bestDistance * 3 > std::max(name.size(), best.size())) return "";
    return best;
}

std::string OptionsText(uint32_t scheme, const OptionsFound& found)
{
    const std::string id = std::to_string(scheme);
    std::string t;
    if (found.raised && !found.not_on_device.empty()) {
        t += "scheme " + id + " cannot run on this device: " + found.not_on_device + " (" + *found.raised + ")\n";
        t += "what it read before it stopped, and the options of its own it reads:\n";
    } else if (found.raised) {
        t += "scheme " + id + ": Initialize stopped with every stand-in value tried (" + *found.raised +
             "), so the listing could not run its later steps; the options the engine and the scheme read "
             "(required: the job stops without it):\n";
    } else {
        t += "options the engine and scheme " + id + " read on this device (required: the job stops without it):\n";
    }
    size_t required = 0, lines = 0;
    std::set<std::string> patternsShown;
    for (const auto& r : found.reads) {
        // The numbers of a numbered option are one line: "Partition N Start", with the numbers read.
        std::string name = r.name, numbers, someRequired;
        if (!r.pattern.empty()) {
            if (!patternsShown.insert(r.pattern).second) continue;
            name = Shown(r.pattern);
            if (!r.unread) {
                std::vector<uint32_t> read, needed;
                for (const auto& x : found.reads)
                    if (!x.unread && x.pattern == r.pattern) {
                        read.push_back(NumberIn(r.pattern, x.name));
                        if (x.required && x.when.empty()) needed.push_back(read.back());
                    }
                std::sort(read.begin(), read.end());
                std::sort(needed.begin(), needed.end());
                numbers = RunsText(read);
                if (!needed.empty() && needed.size() < read.size()) someRequired = RunsText(needed);
            }
        }
        ++lines;
        t += "  \"" + name + "\"  " + (r.number ? "number" : "string") + "  ";
        if (!someRequired.empty()) {
            ++required;
            t += "required for N = " + someRequired + "; otherwise absent: " + r.absent;
        } else if (r.required && r.when.empty()) {
            ++required;
            t += "required";
            if (!r.absent.empty() && !r.refused_default.empty()) t += " (absence gives " + r.absent + ")";
        } else if (r.required) {
            t += "required when \"" + r.when + "\" is given";
        } else {
            t += "absent: " + (r.absent.empty() ? std::string("the scheme's own setting") : r.absent);
            if (!r.when.empty()) t += "; read when \"" + r.when + "\" is given";
        }
        if (!r.accepted.empty()) t += "; accepted: " + r.accepted;
        if (!r.pattern.empty()) {
            t += "; N: " + (r.numbered.empty() ? std::string("any number") : r.numbered);
            if (!numbers.empty()) t += " (the listing's values read N = " + numbers + ")";
        }
        if (r.step != "initialize" && !r.step.empty()) t += "; read in " + r.step;
        t += "\n";
        if (!r.refused_default.empty())
            t += "      the scheme refuses what absence gives on this device: " + r.refused_default + "\n";
        if (!r.must.empty()) t += "      must be " + r.must + "\n";
    }
    t += std::to_string(lines) + " options, " + std::to_string(required) + " required";
    if (found.trial_stopped) t += "; a trial job with stand-in values stopped in " + *found.trial_stopped;
    t += "\n";
    return t;
}

std::optional<std::string> JobPreflight(const Job& job, const RunOptions& runOpts, JobImage& img)
{
    const std::string id = std::to_string(job.scheme);
    BadBlockMgr::QueryFn q = nullptr;
    if (!BadBlockMgr::GetBBSchemeCallBack(int(job.scheme), &q) || q == nullptr)
        return "scheme " + id + " is not a registered scheme (nandhost schemes lists them)";

    const BadBlockMgr::BB_SCHEME_NOTES* notes = BadBlockMgr::BBSchemeNotesGet(int(job.scheme));
    const bool programs = std::find(job.operations.begin(), job.operations.end(), "program") != job.operations.end();
    if (notes != nullptr && notes->OwnDataInSpareByte0 && programs) {
        auto it = job.options.find(kCheckMark);
        const uint32_t* v = it == job.options.end() ? nullptr : std::get_if<uint32_t>(&it->second);
        if (v == nullptr || *v != 0)
            return "scheme " + id + "'s own pages carry data in spare byte 0, which the engine's check of the image's "
                   "bad-block marks takes for a mark, so program would stop with 553: give \"" + std::string(kCheckMark) +
                   "\": 0";
    }

    // Options nothing in the job reads. Initialize with the job's own set-up reads most; an
    // Initialize that stops is the job's own outcome. What is left must be in the scheme's
    // listing or read once other options bring it in.
    const Round r = InitializeRound(job, img);
    if (r.raised) return std::nullopt;
    std::set<std::string> read;
    for (const auto& a : r.asked) read.insert(a.name);
    std::vector<std::string> left;
    for (const auto& [name, value] : job.options)
        if (!read.count(name) && name != kSchemeOption && EngineEntry(name) == nullptr) left.push_back(name);
    if (left.empty()) return std::nullopt;
    std::vector<std::string> known;
    for (const auto& o : Listing(job.scheme).reads) known.push_back(o.name);
    // The job's own power-up on a board of its own, with nothing of the run's outputs.
    RunOptions trialOpts;
    trialOpts.prepare = runOpts.prepare;
    trialOpts.pad = runOpts.pad;
    trialOpts.partial_program_limit = runOpts.partial_program_limit;
    JobImage ownImg = img;  // the prober takes its image over; the run keeps this one
    const OptionsFound own = Prober(job, ownImg, trialOpts).Run();
    // A job that stops before it could read everything is refused for that, not for its options.
    if (own.raised || own.trial_stopped) return std::nullopt;
    for (const auto& o : own.reads) known.push_back(o.name);
    for (const auto& e : engine_options::kEngineOptions)
        if (std::strstr(e.name, "%d") == nullptr) known.push_back(e.name);
    std::string text;
    for (const auto& name : left) {
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        if (Listing(job.scheme).Find(name) != nullptr || own.Find(name) != nullptr) continue;
        const std::string close = ClosestName(name, known);
        text += std::string(text.empty() ? "" : "; ") + "option \"" + Prefix(name) + "\" is read by nothing in this job";
        if (!close.empty()) text += " (did you mean \"" + close + "\"?)";
    }
    if (text.empty()) return std::nullopt;
    return text + "; nandhost options " + id + " lists every option scheme " + id + " and the engine read";
}

}  // namespace nandhost
