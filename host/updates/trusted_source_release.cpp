// The program's update source: the endpoint and release key fixed when it was built.
#include "trusted_source.h"

#include "updates_build_config.h"

namespace vesmoro::updates {

TrustedSource trustedSource() { return {build::kEndpoint, build::kPublicKey}; }

}  // namespace vesmoro::updates
