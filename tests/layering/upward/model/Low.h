#pragma once
#include "model/Other.h"
#include "editor/High.h"
