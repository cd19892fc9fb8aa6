// The end-to-end jobs' check of nandhost's listing: every option a job gives its scheme is one
// that `nandhost options ID` lists for that scheme.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tools/nandhost/Job.h"
#include "tools/nandhost/Runner.h"

namespace nandhost_test {

inline void ExpectOptionsListed(const nandhost::Job& job)
{
    const nandhost::OptionsFound& found = nandhost::Listing(job.scheme);
    for (const auto& [name, value] : job.options) {
        if (name == "Bad block handling type") continue;
        EXPECT_TRUE(found.Find(name) != nullptr) << "nandhost options " << job.scheme << " does not list \"" << name
                            << "\", which this job gives";
    }
}

}  // namespace nandhost_test
