#include "controls/model/Inplaced.h"

bool InplacedUsedEnglish = false;
