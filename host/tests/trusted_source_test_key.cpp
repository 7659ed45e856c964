// The update source of `vesmoro-testkey`, the host the end-to-end update tests run: it trusts only
// the committed test key (tests/fixtures/update-test-key, whose secret half is public) and reads
// its manifest address from VESMORO_TEST_UPDATE_ENDPOINT so a test can serve releases from a local
// port. The program `vesmoro` never links this file.
#include <cstdlib>

#include "trusted_source.h"

namespace vesmoro::updates {

TrustedSource trustedSource() {
    const char* endpoint = std::getenv("VESMORO_TEST_UPDATE_ENDPOINT");
    return {endpoint ? endpoint : "", VESMORO_TEST_UPDATE_PUBKEY};
}

}  // namespace vesmoro::updates
