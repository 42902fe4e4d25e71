// The default first step of the shutdown: there is no loaded option data to release when
// the options subsystem is not linked. Its own strong definition replaces this weak one.
#include "frame/database.h"

namespace velk::frame {

__attribute__((weak)) void release_option_data() {}

}  // namespace velk::frame
