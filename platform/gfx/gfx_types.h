// Shared vocabulary of the reference device: result codes, the platform
// numbers scripts and files see (states, blend factors, vertex formats; the
// pixel formats are in pixel_format.h), and the small records passed across
// the device interface.
#pragma once
#include <cstdint>

#include "platform/gfx/pixel_format.h"

namespace gfx {

enum class Result : int {
  Ok,
  DeviceLost,
  DeviceNotReset,
  OutOfVideoMemory,
  OutOfMemory,
  InvalidCall,
  DriverInternalError,
  NotAvailable,
};
// The platform's own name of a result, for log lines ("D3DERR_INVALIDCALL" style).
const char* ErrorName(Result result);

// Where the device's own log lines go (the engine points this at its log).
// Null keeps the device quiet. The text is always passed as data, never as a format.
using LogSink = void (*)(const char* text);
void SetLogSink(LogSink sink);
void LogLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

enum Pool : uint32_t { kPoolDefault = 0, kPoolManaged = 1, kPoolSystemMem = 2, kPoolScratch = 3 };

enum Usage : uint32_t {
  kUsageRenderTarget = 0x1,
  kUsageDepthStencil = 0x2,
  kUsageWriteOnly = 0x8,
  kUsageDynamic = 0x200,
};

enum ResourceType : uint32_t {
  kRtypeSurface = 1,
  kRtypeVolume = 2,
  kRtypeTexture = 3,
  kRtypeVolumeTexture = 4,
  kRtypeCubeTexture = 5,
  kRtypeVertexBuffer = 6,
  kRtypeIndexBuffer = 7,
};

enum DeviceType : int { kDevHardware = 1, kDevReference = 2, kDevSoftware = 3, kDevNullRef = 4 };

enum PrimitiveType : int {
  kPrimPointList = 1,
  kPrimLineList = 2,
  kPrimLineStrip = 3,
  kPrimTriangleList = 4,
  kPrimTriangleStrip = 5,
  kPrimTriangleFan = 6,
};

enum ClearFlags : uint32_t { kClearTarget = 1, kClearZBuffer = 2, kClearStencil = 4 };

// Render states the pipeline reads. Every other valid number is stored only.
enum RenderState : int {
  kRsZEnable = 7,
  kRsFillMode = 8,
  kRsShadeMode = 9,
  kRsZWriteEnable = 14,
  kRsAlphaTestEnable = 15,
  kRsLastPixel = 16,
  kRsSrcBlend = 19,
  kRsDestBlend = 20,
  kRsCullMode = 22,
  kRsZFunc = 23,
  kRsAlphaRef = 24,
  kRsAlphaFunc = 25,
  kRsDitherEnable = 26,
  kRsAlphaBlendEnable = 27,
  kRsFogEnable = 28,
  kRsSpecularEnable = 29,
  kRsFogColor = 34,
  kRsFogTableMode = 35,
  kRsFogStart = 36,
  kRsFogEnd = 37,
  kRsFogDensity = 38,
  kRsRangeFogEnable = 48,
  kRsStencilEnable = 52,
  kRsStencilFail = 53,
  kRsStencilZFail = 54,
  kRsStencilPass = 55,
  kRsStencilFunc = 56,
  kRsStencilRef = 57,
  kRsStencilMask = 58,
  kRsStencilWriteMask = 59,
  kRsTextureFactor = 60,
  kRsClipping = 136,
  kRsLighting = 137,
  kRsAmbient = 139,
  kRsFogVertexMode = 140,
  kRsColorVertex = 141,
  kRsLocalViewer = 142,
  kRsNormalizeNormals = 143,
  kRsDiffuseMaterialSource = 145,
  kRsSpecularMaterialSource = 146,
  kRsAmbientMaterialSource = 147,
  kRsEmissiveMaterialSource = 148,
  kRsVertexBlend = 151,
  kRsMultisampleAntialias = 161,
  kRsColorWriteEnable = 168,
  kRsTwoSidedStencilMode = 185,
  kRsCcwStencilFail = 186,  // the counter-clockwise face's tests, while two-sided
  kRsCcwStencilZFail = 187,
  kRsCcwStencilPass = 188,
  kRsCcwStencilFunc = 189,
  kRsColorWriteEnable1 = 190,  // write masks of render targets 1 to 3
  kRsColorWriteEnable2 = 191,
  kRsColorWriteEnable3 = 192,
  kRsBlendOp = 171,
  kRsScissorTestEnable = 174,
  kRsSlopeScaleDepthBias = 175,
  kRsBlendFactor = 193,
  kRsDepthBias = 195,
  kRsSeparateAlphaBlendEnable = 206,
  kRsSrcBlendAlpha = 207,
  kRsDestBlendAlpha = 208,
  kRsBlendOpAlpha = 209,
};
constexpr int kRenderStateSlots = 256;

enum TextureStageState : int {
  kTssColorOp = 1,
  kTssColorArg1 = 2,
  kTssColorArg2 = 3,
  kTssAlphaOp = 4,
  kTssAlphaArg1 = 5,
  kTssAlphaArg2 = 6,
  kTssTexCoordIndex = 11,
  kTssTextureTransformFlags = 24,
  kTssColorArg0 = 26,
  kTssAlphaArg0 = 27,
  kTssResultArg = 28,
  kTssConstant = 32,
};
constexpr int kMaxStages = 8;          // fixed-function blend stages
constexpr int kStageStateSlots = 33;   // state numbers 1 to 32

enum SamplerState : int {
  kSampAddressU = 1,
  kSampAddressV = 2,
  kSampAddressW = 3,
  kSampBorderColor = 4,
  kSampMagFilter = 5,
  kSampMinFilter = 6,
  kSampMipFilter = 7,
  kSampMipMapLodBias = 8,
  kSampMaxMipLevel = 9,
  kSampMaxAnisotropy = 10,
  kSampSrgbTexture = 11,
  kSampElementIndex = 12,
  kSampDmapOffset = 13,
};
constexpr int kMaxSamplers = 16;
constexpr int kSamplerStateSlots = 14;  // state numbers 1 to 13

enum Blend : uint32_t {
  kBlendZero = 1,
  kBlendOne = 2,
  kBlendSrcColor = 3,
  kBlendInvSrcColor = 4,
  kBlendSrcAlpha = 5,
  kBlendInvSrcAlpha = 6,
  kBlendDestAlpha = 7,
  kBlendInvDestAlpha = 8,
  kBlendDestColor = 9,
  kBlendInvDestColor = 10,
  kBlendSrcAlphaSat = 11,
  kBlendBothSrcAlpha = 12,
  kBlendBothInvSrcAlpha = 13,
  kBlendBlendFactor = 14,
  kBlendInvBlendFactor = 15,
};
enum BlendOp : uint32_t { kBlendOpAdd = 1, kBlendOpSubtract = 2, kBlendOpRevSubtract = 3, kBlendOpMin = 4, kBlendOpMax = 5 };
enum CmpFunc : uint32_t {
  kCmpNever = 1,
  kCmpLess = 2,
  kCmpEqual = 3,
  kCmpLessEqual = 4,
  kCmpGreater = 5,
  kCmpNotEqual = 6,
  kCmpGreaterEqual = 7,
  kCmpAlways = 8,
};
enum StencilOp : uint32_t {
  kStencilKeep = 1,
  kStencilZero = 2,
  kStencilReplace = 3,
  kStencilIncrSat = 4,
  kStencilDecrSat = 5,
  kStencilInvert = 6,
  kStencilIncr = 7,
  kStencilDecr = 8,
};
enum Cull : uint32_t { kCullNone = 1, kCullCw = 2, kCullCcw = 3 };
enum ShadeMode : uint32_t { kShadeFlat = 1, kShadeGouraud = 2 };
enum FillMode : uint32_t { kFillPoint = 1, kFillWireframe = 2, kFillSolid = 3 };

enum TextureOp : uint32_t {
  kTopDisable = 1,
  kTopSelectArg1 = 2,
  kTopSelectArg2 = 3,
  kTopModulate = 4,
  kTopModulate2x = 5,
  kTopModulate4x = 6,
  kTopAdd = 7,
  kTopAddSigned = 8,
  kTopAddSigned2x = 9,
  kTopSubtract = 10,
  kTopAddSmooth = 11,
  kTopBlendDiffuseAlpha = 12,
  kTopBlendTextureAlpha = 13,
  kTopBlendFactorAlpha = 14,
  kTopBlendCurrentAlpha = 16,
  kTopLerp = 26,
};
enum TextureArg : uint32_t {
  kTaDiffuse = 0,
  kTaCurrent = 1,
  kTaTexture = 2,
  kTaTFactor = 3,
  kTaSpecular = 4,
  kTaTemp = 5,
  kTaConstant = 6,
  kTaSelectMask = 0xf,
  kTaComplement = 0x10,
  kTaAlphaReplicate = 0x20,
};
enum TextureAddress : uint32_t { kTaddWrap = 1, kTaddMirror = 2, kTaddClamp = 3, kTaddBorder = 4, kTaddMirrorOnce = 5 };
enum TextureFilter : uint32_t { kTexfNone = 0, kTexfPoint = 1, kTexfLinear = 2, kTexfAnisotropic = 3 };

enum TransformType : int { kTsView = 2, kTsProjection = 3, kTsTexture0 = 16, kTsWorld = 256 };

// Flexible vertex format bits.
enum Fvf : uint32_t {
  kFvfXyz = 0x002,
  kFvfXyzRhw = 0x004,
  kFvfPositionMask = 0x400e,
  kFvfNormal = 0x010,
  kFvfPSize = 0x020,
  kFvfDiffuse = 0x040,
  kFvfSpecular = 0x080,
  kFvfTexCountMask = 0xf00,
  kFvfTexCountShift = 8,
};
constexpr uint32_t kFvfPreTransformed = 0x144;  // XYZRHW | DIFFUSE | TEX1, 28 bytes
constexpr uint32_t kFvfSimple = 0x152;          // XYZ | NORMAL | DIFFUSE | TEX1, 36 bytes

// Vertex declaration elements.
enum DeclType : uint8_t {
  kDeclFloat1 = 0,
  kDeclFloat2 = 1,
  kDeclFloat3 = 2,
  kDeclFloat4 = 3,
  kDeclColor = 4,
  kDeclUByte4 = 5,
  kDeclUByte4N = 8,
  kDeclUnused = 17,
};
enum DeclUsage : uint8_t {
  kDeclUsagePosition = 0,
  kDeclUsageBlendWeight = 1,
  kDeclUsageBlendIndices = 2,
  kDeclUsageNormal = 3,
  kDeclUsageTexCoord = 5,
  kDeclUsageTangent = 6,
  kDeclUsageBinormal = 7,
  kDeclUsagePositionT = 9,
  kDeclUsageColor = 10,
};
struct VertexElement {
  uint16_t stream;  // 0xff ends the list
  uint16_t offset;
  uint8_t type;
  uint8_t method;
  uint8_t usage;
  uint8_t usageIndex;
};
constexpr VertexElement kDeclEnd = {0xff, 0, kDeclUnused, 0, 0, 0};

// Presentation intervals.
constexpr uint32_t kPresentIntervalDefault = 0;
constexpr uint32_t kPresentIntervalOne = 1;
constexpr uint32_t kPresentIntervalImmediate = 0x80000000u;

enum SwapEffect : int { kSwapDiscard = 1, kSwapFlip = 2, kSwapCopy = 3 };

// Capability bits: those the renderer tests, and those the device claims.
constexpr uint32_t kTextureCapsPow2 = 0x2;
constexpr uint32_t kTextureCapsProjected = 0x400;
constexpr uint32_t kRasterCapsZTest = 0x10;
constexpr uint32_t kRasterCapsFogVertex = 0x80;
constexpr uint32_t kRasterCapsFogTable = 0x100;
constexpr uint32_t kRasterCapsFogRange = 0x10000;
constexpr uint32_t kRasterCapsWFog = 0x00100000;
constexpr uint32_t kRasterCapsScissorTest = 0x01000000;
constexpr uint32_t kRasterCapsSlopeScaleDepthBias = 0x02000000;
constexpr uint32_t kRasterCapsDepthBias = 0x04000000;
// Texture operations by bit: 1 << (operation - 1) for DISABLE (1) to LERP (26).
constexpr uint32_t TexOpCap(uint32_t op) { return 1u << (op - 1); }
constexpr uint32_t kTexOpCapsBumpEnvMap = 0x00200000;
constexpr uint32_t kTexOpCapsBumpEnvMapLuminance = 0x00400000;
constexpr uint32_t kCursorCapsColor = 0x1;
constexpr uint32_t kCursorCapsLowRes = 0x2;
// Stencil operations by bit: 1 << (operation - 1) for KEEP (1) to DECR (8).
constexpr uint32_t StencilCap(uint32_t op) { return 1u << (op - 1); }
constexpr uint32_t kStencilCapsTwoSided = 0x100;
constexpr uint32_t kVtxpCapsTexGen = 0x1;
constexpr uint32_t kVtxpCapsMaterialSource7 = 0x2;
constexpr uint32_t kVtxpCapsDirectionalLights = 0x8;
constexpr uint32_t kVtxpCapsPositionalLights = 0x10;
constexpr uint32_t kVtxpCapsLocalViewer = 0x20;
constexpr uint32_t kVtxpCapsTexGenSphereMap = 0x100;

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct Viewport {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
};

// What the device claims is what it does; a state it stores without acting
// on it stays out of these bits.
struct Caps {
  int deviceType = kDevHardware;
  uint32_t maxTextureWidth = 4096, maxTextureHeight = 4096;
  uint32_t textureCaps = kTextureCapsProjected;  // no kTextureCapsPow2: any size is fine
  uint32_t rasterCaps = kRasterCapsZTest | kRasterCapsFogVertex | kRasterCapsFogTable | kRasterCapsFogRange |
                        kRasterCapsWFog | kRasterCapsScissorTest | kRasterCapsSlopeScaleDepthBias |
                        kRasterCapsDepthBias;
  // Every operation the stages compute; no bump mapping.
  uint32_t textureOpCaps =
      (TexOpCap(kTopBlendFactorAlpha + 1) - 1) | TexOpCap(kTopBlendCurrentAlpha) | TexOpCap(kTopLerp);
  uint32_t maxTextureBlendStages = kMaxStages;
  uint32_t maxSimultaneousTextures = kMaxStages;
  uint32_t maxActiveLights = 8;
  uint32_t vertexProcessingCaps = kVtxpCapsTexGen | kVtxpCapsMaterialSource7 | kVtxpCapsDirectionalLights |
                                  kVtxpCapsPositionalLights | kVtxpCapsLocalViewer | kVtxpCapsTexGenSphereMap;
  uint32_t cursorCaps = kCursorCapsColor;
  uint32_t stencilCaps = (StencilCap(kStencilDecr + 1) - 1) | kStencilCapsTwoSided;
  // Shader model 3.0: the scene's built-in programs run as such shaders.
  uint32_t vertexShaderVersion = 0xFFFE0300u, pixelShaderVersion = 0xFFFF0300u;
};

struct AdapterInfo {
  char driver[64] = {};
  char description[64] = {};
  char deviceName[32] = {};
  uint64_t driverVersion = 0;
  uint32_t vendorId = 0, deviceId = 0, subSysId = 0, revision = 0;
};

struct DisplayMode {
  uint32_t width = 0, height = 0, refreshRate = 0;
  uint32_t format = kFmtUnknown;
};

struct PresentParams {
  uint32_t backBufferWidth = 0, backBufferHeight = 0;
  uint32_t backBufferFormat = kFmtX8R8G8B8;
  uint32_t backBufferCount = 1;
  uint32_t multiSampleType = 0, multiSampleQuality = 0;
  int swapEffect = kSwapDiscard;
  void* window = nullptr;  // an SDL_Window when one exists; null is headless
  bool windowed = true;
  bool autoDepthStencil = false;
  uint32_t autoDepthStencilFormat = kFmtUnknown;
  uint32_t refreshRate = 0;
  uint32_t presentInterval = kPresentIntervalDefault;
  // Frames per second a window keeps with vsync asked for where the display
  // gives none (a virtual or software display); 0 means 60.
  uint32_t paceRate = 0;
};

struct SurfaceDesc {
  uint32_t format = kFmtUnknown;
  uint32_t type = kRtypeSurface;
  uint32_t usage = 0;
  uint32_t pool = kPoolDefault;
  uint32_t multiSampleType = 0;
  uint32_t width = 0, height = 0;
};

struct LockedRect {
  int pitch = 0;
  void* bits = nullptr;
};

struct ColorValue {
  float r = 0, g = 0, b = 0, a = 0;
};

struct Material {
  ColorValue diffuse, ambient, specular, emissive;
  float power = 0;
};

struct Light {
  uint32_t type = 0;  // 1 point, 2 spot, 3 directional
  ColorValue diffuse, specular, ambient;
  float position[3] = {};
  float direction[3] = {};
  float range = 0, falloff = 0;
  float attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
  float theta = 0, phi = 0;
};

}  // namespace gfx
