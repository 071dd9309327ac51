#include "files/record_file.h"
