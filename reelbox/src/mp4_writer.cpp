#include "mp4_writer.h"
