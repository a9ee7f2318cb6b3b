#include "transp/io/stop.h"

namespace transp {

const errs::Error errForceStop = errs::Error::New("stop received");

}  // namespace transp
