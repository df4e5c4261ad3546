#include "UpdateService.h"
