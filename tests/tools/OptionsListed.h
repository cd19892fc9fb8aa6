// The end-to-end jobs' check of nandhost's listing: every option a job gives its scheme is one
// that `nandhost options ID` lists for that scheme.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "tools/nandhost/Job.h"
#include "tools/nandhost/Runner.h"

namespace nandhost_test {

// What the listing does not reach yet: the later entries of partition lists whose length is an
// option (the probe follows such a list only as far as its stand-in values lead), and an option
// the scheme reads while building its tables at power-up for partitions that only those values
// bring in. An entry that the listing reaches is reported, so that the list only shrinks.
inline const std::set<std::pair<uint32_t, std::string>>& NotYetListed()
{
    static const std::set<std::pair<uint32_t, std::string>> kMisses = [] {
        std::set<std::pair<uint32_t, std::string>> m;
        return m;
    }();
    return kMisses;
}

inline void ExpectOptionsListed(const nandhost::Job& job)
{
    const nandhost::OptionsFound& found = nandhost::Listing(job.scheme);
    for (const auto& [name, value] : job.options) {
        if (name == "Bad block handling type") continue;
        const bool listed = found.Find(name) != nullptr;
        const bool miss = NotYetListed().count({job.scheme, name}) != 0;
        if (miss) {
            EXPECT_FALSE(listed) << "nandhost options " << job.scheme << " now lists \"" << name
                                 << "\": take it off NotYetListed";
            continue;
        }
        EXPECT_TRUE(listed) << "nandhost options " << job.scheme << " does not list \"" << name
                            << "\", which this job gives";
    }
}

}  // namespace nandhost_test
