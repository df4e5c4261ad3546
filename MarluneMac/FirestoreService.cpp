#include "FirestoreService.h"
