#include "arrangement/ZEPAudioArrangementAsset.h"

ZEPAudioArrangementAsset::~ZEPAudioArrangementAsset() = default;
