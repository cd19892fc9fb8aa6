// The options probe: runs Initialize against the host again and again to learn which options a
// scheme and the engine read, and which of them a job must give.
#include <cstring>
#include <set>

#include "RunnerInternal.h"

namespace nandhost {

OptionsFound OptionsProbe(uint32_t scheme, const std::map<std::string, OptionValue>& given,
                          const std::map<int, std::string>& jobStrings)
{
    OptionsFound found;
    std::vector<std::string> order;
    std::map<std::string, bool> number;
    std::set<std::string> required;
    // Initialize again and again: each run that stops at a missing option learns it, and the
    // next one gives it a stand-in value, until Initialize passes or stops for another reason.
    for (int round = 0; round < 400; ++round) {
        sim::HostRig rig;
        sim::ose::DebugClear();
        auto& host = rig.host;
        host.OptionSet("Bad block handling type", scheme);
        for (const auto& [name, value] : given) {
            if (const auto* v = std::get_if<uint32_t>(&value))
                host.OptionSet(name, *v);
            else
                host.OptionStringSet(name, std::get<std::string>(value));
        }
        for (const auto& [index, text] : jobStrings) host.JobStringSet(index, text);
        for (const auto& name : required)
            if (!given.count(name)) host.OptionSet(name, 0);
        host.on_option_read = [&](const char* name, bool isNumber, bool) {
            if (number.emplace(name, isNumber).second) order.push_back(name);
        };
        std::optional<sim::host::HostError> e;
        {
            Module module(host);
            auto* fa = dynamic_cast<FlashAlg64*>(module.Handshake());
            if (fa == nullptr) {
                found.raised = "the module did not answer the handshake";
                break;
            }
            e = host.Call([&] { fa->Initialize(); });
            module.Destroy();
        }
        host.on_option_read = nullptr;
        if (!e) break;
        const std::string text = e->has_text ? e->text : "";
        if (text.rfind(kMissing, 0) == 0) {
            const std::string name = text.substr(std::strlen(kMissing));
            if (number.count(name) && !given.count(name) && required.insert(name).second) continue;
        }
        found.raised = RaisedText(*e);
        break;
    }
    for (const auto& name : order) {
        if (name == "Bad block handling type") continue;
        found.reads.push_back({name, number[name], required.count(name) != 0});
    }
    return found;
}

}  // namespace nandhost
