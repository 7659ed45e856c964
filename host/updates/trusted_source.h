#pragma once

#include <string>

namespace vesmoro::updates {

/// Where this executable looks for releases and the one key whose signatures it accepts.
/// Every executable links exactly one definition: the program's (trusted_source_release.cpp,
/// the build-time settings) or the end-to-end test host's (host/tests/trusted_source_test_key.cpp,
/// a committed test key). Nothing read at run time can add a key to the program.
struct TrustedSource {
    std::string endpoint;
    std::string publicKey;
};

TrustedSource trustedSource();

}  // namespace vesmoro::updates
