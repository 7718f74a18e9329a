#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "trelvideo/settings.h"

namespace trelvideo {

// Named values of the settings below. The fields themselves are plain integers, because a host or a configuration
// file can put anything there until the correction has run. Values that come straight from the host keep its numbers.

enum ProfileIdc : int { kProfileBaseline = 66, kProfileMain = 77, kProfileHigh = 100 };

// Levels are ten times their number, apart from these two.
inline constexpr int kLevel1b = TREL_LEVEL_1B;
inline constexpr int kLevelAutomatic = TREL_LEVEL_AUTOMATIC;

enum ChromaFormatIdc : int { kMonochrome = 0, kChroma420 = 1, kChroma444 = 3 };
enum EntropyCoding : int { kCavlc, kCabac };
enum TransformSizes : int { kTransform4x4Only, kTransformBoth, kTransform8x8Only };
enum Interlacing : int { kProgressive, kFieldPictures, kMbaff };
enum RateControlMode : int { kFixedQp, kVariableBitRate, kConstantBitRate };
enum FullnessUnits : int { kFullnessPercent, kFullnessBits, kFullness90kHz };
enum Masking : int { kMaskingOff, kMaskingBrightness, kMaskingFlatness, kMaskingTexture };
enum CodingPass : int { kSinglePass, kAnalysisPass, kSecondPass };

// disable_deblocking_filter_idc
enum Deblocking : int { kDeblockAcrossSlices, kDeblockOff, kDeblockInsideSlices };

// What a stream holds besides slices; each includes the one before.
enum StreamContent : int { kStreamSlicesOnly, kStreamWithSei, kStreamWithParameterSets };

// When a parameter set is repeated.
enum ParameterSetRepetition : int { kRepeatAtIdr, kRepeatAtIntra };

// Bits of SEIMask, and of a request for SEI messages.
enum SeiMessageBit : int {
    kSeiBufferingPeriod = 0x01,
    kSeiPictureTiming = 0x02,
    kSeiPanScan = 0x04,
    kSeiUserDataRegistered = 0x10,
    kSeiUserDataUnregistered = 0x20,
    kSeiRecoveryPoint = 0x40,
};

enum Pulldown : int {
    kPulldownNone = TREL_PULLDOWN_NONE,
    kPulldown23 = TREL_PULLDOWN_23,
    kPulldown32 = TREL_PULLDOWN_32,
    kPulldownFrames23 = TREL_PULLDOWN_FRAMES_23,
    kPulldownFrames32 = TREL_PULLDOWN_FRAMES_32,
    kPulldownByHost = TREL_PULLDOWN_BY_HOST,
};

inline constexpr int kSarAutomatic = 300;  // as SAR_IDC, like 0: the engine chooses aspect_ratio_idc
inline constexpr int kMaxQp = 51;
inline constexpr std::size_t kMaxSettingTextLength = 1023;

// Every choice that shapes the stream, with the engine's defaults. A field bears the name of its configuration key;
// flags are 0 or not 0.
struct EncoderSettings {
    // Profile and picture structure
    int Profile = kProfileMain;
    int Level = kLevelAutomatic;
    int ChromaFormat = kChroma420;
    int EntropyMode = kCabac;
    int TransformType = kTransform4x4Only;
    int LosslessCompression = 0;
    int InterlaceMode = kProgressive;
    int TopFieldFirst = 1;
    int SliceMode = 0;
    int SliceArgument = 0;  // slices per picture; 0 is one

    // Picture types
    int MaxIntraPeriod = 300;
    int MinIntraPeriod = 1;  // no scene cut starts an I picture sooner
    int BFramesCount = 1;
    int BFramesReference = 0;
    int PyramidCoding = 0;
    int EnableSCD = 1;  // scene cuts start I pictures
    int AdaptiveB = 0;
    int IDRPeriod = 1;  // in I pictures; 0: only the first is an IDR picture

    // Rate control and buffer model
    int RCMode = kVariableBitRate;
    int QuantI = 25;
    int QuantP = 25;
    int QuantB = 28;
    int QuantMin = 0;
    int QuantMax = kMaxQp;
    int CbOffset = -1;
    int CrOffset = -1;
    int AvgBitrate = 500000;  // bits per second
    int HssRate = 1500000;    // peak bits per second
    int CpbSize = 1000000;    // bits
    int UseNalHRD = 1;
    int UseVclHRD = 0;
    int CpbFullness = 500000;
    int CpbFullnessTarget = 0;
    int CpbFullnessUnits = kFullness90kHz;
    int CpbRemovalDelay = 0;
    int MaskingType = kMaskingOff;
    int MaskingStrength = 0;  // percent, -100 to 100

    // Two passes. The library interface owns what the pointers refer to.
    int Pass = kSinglePass;
    std::string StatFile;
    const std::uint8_t* StatsData = nullptr;  // the first pass's statistics, or null to read StatFile
    std::uint32_t StatsDataSize = 0;
    std::uint8_t* StatsRecordBuffer = nullptr;    // receives each picture's statistics
    std::uint32_t* StatsRecordSizeRef = nullptr;  // receives their size
    int StatsFirstRecord = 0;
    int StatsRecordCount = 0;  // 0: all

    // Motion search
    int EnableME = 1;
    int SubPelMode = 2;
    int SubBlockMode = 1;
    int WeightedPred = 1;
    int WeightedBiPred = 0;
    int NumRefFrames = 4;
    int SearchRange = 511;  // whole samples
    int OutOfPicMVs = 1;
    int ConstrainedME = 0;
    int MaxRefIdxL0Minus1 = -1;  // -1 derives it
    int MaxRefIdxL1Minus1 = -1;

    // Intra modes of I pictures ("Intra") and of P and B pictures ("Inter")
    int EnableIntra_16x16 = 1;
    int EnableIntra_8x8 = 1;
    int EnableIntra_4x4 = 1;
    int EnableIntra_PCM = 0;
    int EnableInter_16x16 = 1;
    int EnableInter_8x8 = 1;
    int EnableInter_4x4 = 1;
    int EnableInter_PCM = 0;

    // Deblocking
    int DeblockMode = kDeblockAcrossSlices;
    int AlphaC0Offset = 0;
    int BetaOffset = 0;

    // Kept and saved, but not used for coding
    int UseScalingMatrix = 0;
    int UseOffsetsMatrix = 0;
    std::string ScalingMatrixFile;
    std::string OffsetsMatrixFile;
    int Lambda = 85;

    // Mode decision
    int EnableRDO = 1;
    int FastIntraDecision = 0;
    int FastInterDecision = 0;
    int FastMRME = 0;  // fast multi-reference search
    int FastSBME = 0;  // fast sub-block search
    int HadamardTransform = 1;
    int InsaneRDO = 0;  // with EnableRDO: count a candidate's bits exactly
    int QuantOptimization = 2;
    int GrainOptimization = 0;
    int FGOStrength = 0;  // film grain optimisation, percent

    // Video usability information
    int VUIFlags = 0;
    int SAR_IDC = kSarAutomatic;
    int PAR_Width = -1;
    int PAR_Height = -1;
    int SAR_Width = -1;
    int SAR_Height = -1;
    int TimeScale = 27000000;  // frames per second = TimeScale / NumUnitsInTick
    int NumUnitsInTick = 1080000;
    int VideoFormat = 0;
    int VideoFullRange = 0;
    int BitRateScale = 0;  // 0 computes it
    int CpbSizeScale = 0;

    // Source filters
    int DenoiseStrengthY = 0;
    int DenoiseStrengthC = 0;
    int BlackLevel = 0;

    // Stream syntax
    int AnnexB = 1;
    int WriteAUD = 0;
    int WriteEOS = 0;
    int WriteTS = 0;
    int WriteSingleSEI = 0;
    int WriteSPS = kRepeatAtIdr;
    int WritePPS = kRepeatAtIdr;
    int Log2MaxPOC = 8;
    int Log2MaxFrameNum = 8;
    int POCType = 0;
    int POCPresent = 0;
    int StreamType = kStreamWithParameterSets;
    int FrameMBsMode = 0;  // progressive content with frame_mbs_only_flag 0
    int SEIMask = 0;

    // Timing and target device
    int PicNumOffset = 0;   // field periods added to picture ordinals
    int PicTimeOffset = 0;  // the same offset after pulldown, added to times
    int PulldownMode = kPulldownNone;
    int VideoType = 2;  // the preset behind these settings
    int NTSCFlag = 0;

    // Running
    int CpuOpt = 0;
    int NumThreads = 0;  // row workers per slice; 0 derives them from the processor count
    int LiveMode = 0;
    int Buffering = 3;  // seconds of frames that may wait in the input pool
    int CalcQuality = 0;
    int PrintProgress = 0;

    bool operator==(const EncoderSettings&) const = default;
};

// The size of the host's frames in luma samples.
struct PictureSize {
    int Width = 352;
    int Height = 288;
    int ColorSpace = 0;  // only carried and saved

    bool operator==(const PictureSize&) const = default;
};

}  // namespace trelvideo
