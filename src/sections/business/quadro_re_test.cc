#include "sections/business/quadro_re.h"
#include <gtest/gtest.h>
