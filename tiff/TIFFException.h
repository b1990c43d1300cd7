#pragma once
// The TIFF library's base exception. It only gives the library's failures a
// common ancestor below the platform's Exception.

#include "platform/Exceptions.h"

namespace fax2gif {

FAX2GIF_EXCEPTION_CLASS(EQORVCustomException, Exception);

}  // namespace fax2gif
