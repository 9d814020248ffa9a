#include "signature_pad/signature_pad.h"
