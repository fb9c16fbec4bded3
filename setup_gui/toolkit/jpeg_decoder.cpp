// Outside input: baseline JPEG files from image records, plug-ins and USB drives. Every
// marker segment's length must fit the bytes left; a frame is taken once, with 4:2:0 or
// 4:4:4 sampling only; at most four Huffman tables (12 or 169 codes) and two quantisation
// tables; the scan reads only up to the end-of-image marker, and padded images of 2^30
// pixels or more are refused before any pixel buffer is made (a caller's buffer must hold
// them whole).
#include "toolkit/jpeg_decoder.h"

#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "toolkit/utility_memory.h"

namespace setup_gui {

namespace {

constexpr UINT8 mZigZag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr UINT32 DC_MAX_CODES = 12;
constexpr UINT32 AC_MAX_CODES = 169;
constexpr UINT64 MAX_PADDED_PIXELS = 1ull << 30;

// Canonical codes per length: codes FirstCode[l] .. FirstCode[l] + Count[l] - 1 map to
// Symbols[FirstIndex[l] ...].
constexpr UINT32 LOOKUP_BITS = 9;

struct HUFFMAN_TABLE {
  BOOLEAN Present;
  // Codes of up to LOOKUP_BITS bits by their next LOOKUP_BITS bits: length << 8 | symbol,
  // 0 where only a longer code (or none) fits. The canonical walk decides the rest.
  UINT16 Lookup[1u << LOOKUP_BITS];
  UINT32 FirstCode[17];
  UINT16 Count[17];
  UINT16 FirstIndex[17];
  UINT8 Symbols[AC_MAX_CODES];
};

struct JPEG_STATE {
  const UINT8 *Data;
  UINT32 Size;
  const UINT8 *Quant[2];  // luminance, chrominance (64 bytes each, zig-zag)
  HUFFMAN_TABLE Dc[2];
  HUFFMAN_TABLE Ac[2];
  UINT32 Width;
  UINT32 Height;
  UINT8 LumaSampling;
  UINT32 RestartInterval;
  UINT32 ScanStart;
  UINT32 ScanEnd;
  // Bit reader: the low BitCount bits of Bits are the next ones of the scan, Pos the next
  // byte not yet in them. Bytes are taken ahead up to a marker, never past one: a marker
  // is passed over only when a bit behind it is wanted, as a byte-by-byte reader would.
  UINT32 Pos;
  UINT64 Bits;
  UINT32 BitCount;
  INT32 Prediction[3];
};

UINT32 Be16(const UINT8 *P) { return ((UINT32)P[0] << 8) | P[1]; }

// One table at Data (class/id byte, 16 counts, symbols) within Length bytes.
BOOLEAN ParseHuffmanTable(JPEG_STATE *S, const UINT8 *Data, UINT32 Length, UINT32 *Used) {
  if (Length < 17) {
    return FALSE;
  }
  UINT32 Total = 0;
  for (UINT32 l = 0; l < 16; l++) {
    Total += Data[1 + l];
  }
  if (17 + Total > Length) {
    return FALSE;
  }
  *Used = 17 + Total;
  UINT8 ClassId = Data[0];
  HUFFMAN_TABLE *Table;
  UINT32 Limit;
  switch (ClassId) {
    case 0x00: Table = &S->Dc[0]; Limit = DC_MAX_CODES; break;
    case 0x01: Table = &S->Dc[1]; Limit = DC_MAX_CODES; break;
    case 0x10: Table = &S->Ac[0]; Limit = AC_MAX_CODES; break;
    case 0x11: Table = &S->Ac[1]; Limit = AC_MAX_CODES; break;
    default: return TRUE;
  }
  if (Total > Limit) {
    return FALSE;
  }
  UINT32 Code = 0;
  UINT32 Index = 0;
  for (UINT32 l = 1; l <= 16; l++) {
    Table->FirstCode[l] = Code;
    Table->Count[l] = Data[l];
    Table->FirstIndex[l] = (UINT16)Index;
    Code = (Code + Data[l]) << 1;
    Index += Data[l];
  }
  CopyMem(Table->Symbols, Data + 17, Total);
  // The walk takes the shortest length whose range holds the code read so far: shorter
  // codes go in first and keep their entries, codes too wide for their length never match.
  ZeroMem(Table->Lookup, sizeof(Table->Lookup));
  for (UINT32 l = 1; l <= LOOKUP_BITS; l++) {
    for (UINT32 i = 0; i < Table->Count[l]; i++) {
      UINT32 Value = Table->FirstCode[l] + i;
      if (Value >= (1u << l)) {
        break;
      }
      UINT32 First = Value << (LOOKUP_BITS - l), Span = 1u << (LOOKUP_BITS - l);
      for (UINT32 e = First; e < First + Span; e++) {
        if (Table->Lookup[e] == 0) {
          Table->Lookup[e] = (UINT16)(l << 8 | Table->Symbols[Table->FirstIndex[l] + i]);
        }
      }
    }
  }
  Table->Present = TRUE;
  return TRUE;
}

BOOLEAN ParseDht(JPEG_STATE *S, const UINT8 *Segment, UINT32 Length) {
  while (Length > 0) {
    UINT32 Used = 0;
    if (!ParseHuffmanTable(S, Segment, Length, &Used)) {
      return FALSE;
    }
    Segment += Used;
    Length -= Used;
  }
  return TRUE;
}

BOOLEAN ParseDqt(JPEG_STATE *S, const UINT8 *Segment, UINT32 Length) {
  while (Length > 0) {
    if (Length < 65) {
      return FALSE;
    }
    if (Segment[0] <= 1) {
      S->Quant[Segment[0]] = Segment + 1;
    }
    Segment += 65;
    Length -= 65;
  }
  return TRUE;
}

// The marker walk up to the scan. TRUE when the image is accepted.
BOOLEAN ParseMarkers(JPEG_STATE *S) {
  const UINT8 *D = S->Data;
  UINT32 Size = S->Size;
  if (Size < 4 || D[0] != 0xFF || D[1] != 0xD8) {
    return FALSE;
  }
  UINT32 Dht = 0, Dqt = 0;
  BOOLEAN Frame = FALSE, Scan = FALSE;
  UINT32 Pos = 2;
  while (!Scan) {
    if (Pos + 1 >= Size || D[Pos] != 0xFF) {
      return FALSE;
    }
    UINT8 Marker = D[Pos + 1];
    if (Marker == 0xD8) {
      Pos += 2;
      continue;
    }
    if (Marker == 0xD9) {
      return FALSE;  // no scan
    }
    if (Marker == 0xDA) {
      if ((UINT64)Pos + 14 + 3 > Size) {
        return FALSE;
      }
      S->ScanStart = Pos + 14;
      Scan = TRUE;
      break;
    }
    BOOLEAN Skip = (Marker >= 0xD0 && Marker <= 0xD7) || (Marker >= 0xE0 && Marker <= 0xFE);
    if (!Skip && Marker != 0xC0 && Marker != 0xC4 && Marker != 0xDB && Marker != 0xDD) {
      return FALSE;
    }
    if (Pos + 3 >= Size) {
      return FALSE;
    }
    UINT32 Length = Be16(D + Pos + 2);
    UINT64 Next = (UINT64)Pos + 2 + Length;
    if (Length < 2 || Next >= Size) {
      return FALSE;
    }
    const UINT8 *Segment = D + Pos + 4;  // after the length
    UINT32 Body = Length - 2;
    if (Marker == 0xC0) {
      if (Frame || Length < 16) {
        return FALSE;
      }
      Frame = TRUE;
      S->Height = Be16(D + Pos + 2 + 3);
      S->Width = Be16(D + Pos + 2 + 5);
      UINT8 C1 = D[Pos + 2 + 9], C2 = D[Pos + 2 + 12], C3 = D[Pos + 2 + 15];
      if ((C1 != 0x11 && C1 != 0x22) || C2 != 0x11 || C3 != 0x11) {
        return FALSE;
      }
      S->LumaSampling = C1;
    } else if (Marker == 0xC4) {
      if (++Dht > 4 || !ParseDht(S, Segment, Body)) {
        return FALSE;
      }
    } else if (Marker == 0xDB) {
      if (++Dqt > 2 || !ParseDqt(S, Segment, Body)) {
        return FALSE;
      }
    } else if (Marker == 0xDD) {
      if (Body < 2) {
        return FALSE;
      }
      S->RestartInterval = Be16(Segment);
    }
    Pos = (UINT32)Next;
  }
  if (D[Size - 2] != 0xFF || D[Size - 1] != 0xD9 || !Frame) {
    return FALSE;
  }
  S->ScanEnd = Size - 2;
  return S->Quant[0] != NULL && S->Quant[1] != NULL && S->Dc[0].Present && S->Dc[1].Present &&
         S->Ac[0].Present && S->Ac[1].Present;
}

// The per-coefficient helpers are inlined into the block loop: calls cost more than they do.
#define JPEG_HOT __attribute__((always_inline)) inline

// Takes bytes into the bit buffer while it has room, stopping at a marker or the scan's end.
JPEG_HOT VOID FillBits(JPEG_STATE *S) {
  while (S->BitCount <= 56 && S->Pos < S->ScanEnd) {
    UINT32 B = S->Data[S->Pos];
    if (B == 0xFF) {
      if (S->Pos + 1 >= S->ScanEnd || S->Data[S->Pos + 1] != 0x00) {
        return;  // a marker (or the scan's last byte): left where it is
      }
      S->Pos += 2;
    } else {
      S->Pos++;
    }
    S->Bits = (S->Bits << 8) | B;
    S->BitCount += 8;
  }
}

// At least Count (<= 32) bits in the buffer, passing markers inside the scan as needed;
// FALSE past the scan.
BOOLEAN NeedBits(JPEG_STATE *S, UINT32 Count) {
  FillBits(S);
  while (S->BitCount < Count) {
    if (S->Pos + 1 >= S->ScanEnd) {
      return FALSE;
    }
    S->Pos += 2;  // FillBits stopped at a marker: passed over
    FillBits(S);
  }
  return TRUE;
}

JPEG_HOT UINT32 TakeBits(JPEG_STATE *S, UINT32 Count) {
  S->BitCount -= Count;
  return (UINT32)(S->Bits >> S->BitCount) & (UINT32)((1ull << Count) - 1);
}

BOOLEAN ReadBit(JPEG_STATE *S, UINT32 *Bit) {
  if (S->BitCount == 0 && !NeedBits(S, 1)) {
    return FALSE;
  }
  *Bit = TakeBits(S, 1);
  return TRUE;
}

JPEG_HOT BOOLEAN ReadBits(JPEG_STATE *S, UINT32 Count, UINT32 *Value) {
  if (Count == 0) {
    *Value = 0;
    return TRUE;
  }
  if (S->BitCount < Count && !NeedBits(S, Count)) {
    return FALSE;
  }
  *Value = TakeBits(S, Count);
  return TRUE;
}

// A code longer than the lookup, or one that runs into a marker: bit by bit.
BOOLEAN DecodeSymbolSlowly(JPEG_STATE *S, const HUFFMAN_TABLE *T, UINT32 *Symbol) {
  UINT32 Code = 0;
  for (UINT32 l = 1; l <= 16; l++) {
    UINT32 Bit;
    if (!ReadBit(S, &Bit)) {
      return FALSE;
    }
    Code = (Code << 1) | Bit;
    if (Code >= T->FirstCode[l] && Code - T->FirstCode[l] < T->Count[l]) {
      *Symbol = T->Symbols[T->FirstIndex[l] + (Code - T->FirstCode[l])];
      return TRUE;
    }
  }
  return FALSE;
}

JPEG_HOT BOOLEAN DecodeSymbol(JPEG_STATE *S, const HUFFMAN_TABLE *T, UINT32 *Symbol) {
  // The table's answer for the next LOOKUP_BITS bits when they lie before any marker.
  if (S->BitCount < LOOKUP_BITS) {
    FillBits(S);
  }
  if (S->BitCount >= LOOKUP_BITS) {
    UINT32 Entry = T->Lookup[(UINT32)(S->Bits >> (S->BitCount - LOOKUP_BITS)) & ((1u << LOOKUP_BITS) - 1)];
    if (Entry != 0) {
      S->BitCount -= Entry >> 8;
      *Symbol = Entry & 0xFF;
      return TRUE;
    }
  }
  return DecodeSymbolSlowly(S, T, Symbol);
}

// The signed value of Size extra bits (Size 0..15).
JPEG_HOT BOOLEAN ReceiveExtend(JPEG_STATE *S, UINT32 Size, INT32 *Value) {
  UINT32 V;
  if (!ReadBits(S, Size, &V)) {
    return FALSE;
  }
  // A clear top bit means a negative value, V - (2^Size - 1); without branches, as the top
  // bit is as good as random. Size 0 reads V = 0 and gives 0.
  const UINT32 Negative = (((V << 1) >> Size) & 1) ^ 1;
  *Value = (INT32)(V - (((1u << Size) - 1) & (0u - Negative)));
  return TRUE;
}

// 32-bit product shifted by 14, wrapping as the fixed-point form does.
INT32 Mul(INT32 A, INT32 K) { return (INT32)((UINT32)A * (UINT32)K) >> 14; }

JPEG_HOT VOID Idct8(INT16 *V, UINT32 Step) {
  INT32 in0 = V[0], in1 = V[Step], in2 = V[2 * Step], in3 = V[3 * Step];
  INT32 in4 = V[4 * Step], in5 = V[5 * Step], in6 = V[6 * Step], in7 = V[7 * Step];
  INT32 c = Mul(in7 + in5 + in3 + in1, 11585);
  INT32 d = Mul(in3 + c + in1, 8867);
  INT32 e = Mul(in3 + in5, 11585);
  INT32 i = Mul(in4, 11585);
  INT32 b = Mul(in2 + in6, 11585);
  INT32 f = Mul(in2 + b, 8867);
  INT32 g = Mul(in0, 11585);
  INT32 h = Mul(e + d + in1, 8352);
  INT32 out0 = (i + f + g + h) >> 1;
  INT32 out7 = (i + f + g - h) >> 1;
  INT32 c1 = Mul(in3 + in1 - c, 21407);
  INT32 b1 = Mul(in2 - b, 21407);
  INT32 l = Mul(in1 + c1 - e, 9852);
  INT32 k = g - i;
  INT32 out1 = (b1 + l + k) >> 1;
  INT32 out6 = (b1 + k - l) >> 1;
  INT32 c2 = Mul(in1 - e - c1, 14745);
  INT32 out2 = (k + c2 - b1) >> 1;
  INT32 out5 = (k - b1 - c2) >> 1;
  INT32 e1 = Mul(e + in1 - d, 41990);
  INT32 out3 = (i + g + e1 - f) >> 1;
  INT32 out4 = (g + i - f - e1) >> 1;
  V[0] = (INT16)out0; V[Step] = (INT16)out1; V[2 * Step] = (INT16)out2;
  V[3 * Step] = (INT16)out3; V[4 * Step] = (INT16)out4; V[5 * Step] = (INT16)out5;
  V[6 * Step] = (INT16)out6; V[7 * Step] = (INT16)out7;
}

// What Idct8 gives for a line whose only non-zero input is the first: every output equal.
INT16 FlatLine(INT32 In0) { return (INT16)(Mul(In0, 11585) >> 1); }

// The row pass, then the column pass. Rows with nothing but their first input come out
// flat (the same values Idct8 computes), and all-zero rows stay zero.
VOID InverseTransform(INT16 *Out) {
  for (UINT32 Row = 0; Row < 8; Row++) {
    INT16 *R = Out + Row * 8;
    if ((R[1] | R[2] | R[3] | R[4] | R[5] | R[6] | R[7]) == 0) {
      if (R[0] != 0) {
        const INT16 Flat = FlatLine(R[0]);
        for (UINT32 i = 0; i < 8; i++) R[i] = Flat;
      }
      continue;
    }
    Idct8(R, 1);
  }
  // The columns side by side, without branches, so that the compiler takes several at once.
  for (UINT32 Column = 0; Column < 8; Column++) {
    Idct8(Out + Column, 8);
  }
}

// One 8 x 8 block of component C (0 luma) into Out (natural order, spatial samples).
BOOLEAN DecodeBlock(JPEG_STATE *__restrict S, UINT32 C, INT16 *__restrict Out) {
  UINT32 Table = C == 0 ? 0 : 1;
  const UINT8 *Q = S->Quant[Table];
  ZeroMem(Out, 64 * sizeof(INT16));
  UINT32 Symbol;
  if (!DecodeSymbol(S, &S->Dc[Table], &Symbol)) {
    return FALSE;
  }
  INT32 Diff;
  // Differences wider than 15 bits cannot come from 8-bit samples.
  if (Symbol > 15 || !ReceiveExtend(S, Symbol, &Diff)) {
    return FALSE;
  }
  S->Prediction[C] = (INT32)((UINT32)S->Prediction[C] + (UINT32)Diff);
  Out[0] = (INT16)(UINT32)((UINT32)S->Prediction[C] * Q[0]);
  INT32 AnyAc = 0;
  for (UINT32 k = 1; k <= 63;) {
    if (!DecodeSymbol(S, &S->Ac[Table], &Symbol)) {
      return FALSE;
    }
    if (Symbol == 0) {
      break;
    }
    k += Symbol >> 4;
    if (k > 63) {
      break;
    }
    INT32 Value;
    if (!ReceiveExtend(S, Symbol & 0x0F, &Value)) {
      return FALSE;
    }
    const INT16 Dequantized = (INT16)(UINT32)((UINT32)Value * Q[k]);
    Out[mZigZag[k]] = Dequantized;
    AnyAc |= Dequantized;
    k++;
  }
  if (AnyAc == 0) {
    // Only the mean: both passes are flat.
    const INT16 Flat = FlatLine(FlatLine(Out[0]));
    for (UINT32 i = 0; i < 64; i++) Out[i] = Flat;
    return TRUE;
  }
  InverseTransform(Out);
  return TRUE;
}

UINT32 Clamp255(INT32 V) { return (UINT32)(V < 0 ? 0 : (V > 255 ? 255 : V)); }

// The chroma terms of one row of colour samples (Red, Green, Blue parts of each), shared
// by the luma samples each covers; widened to Width entries (each sample twice when the
// colour is subsampled).
struct CHROMA_ROW {
  INT32 Red[16], Green[16], Blue[16];
};

VOID ChromaRow(const INT16 *Cb, const INT16 *Cr, BOOLEAN Sub, CHROMA_ROW *Row) {
  for (UINT32 i = 0; i < 8; i++) {
    Row->Red[i] = Cr[i] * 23400;
    Row->Green[i] = -Cb[i] * 5638 - Cr[i] * 11700;
    Row->Blue[i] = ((Cb[i] * 5638) >> 3) + Cb[i] * 28190;
  }
  if (!Sub) {
    return;
  }
  // Widened from the right end so that no entry is overwritten before it is read.
  for (UINT32 i = 16; i-- > 0;) {
    Row->Red[i] = Row->Red[i >> 1];
    Row->Green[i] = Row->Green[i >> 1];
    Row->Blue[i] = Row->Blue[i >> 1];
  }
}

// Count pixels of one row: luma samples (level-shifted here) with their chroma terms.
VOID ConvertRow(const INT16 *Luma, const CHROMA_ROW &C, UINT32 *Out, UINT32 Count) {
  for (UINT32 i = 0; i < Count; i++) {
    const INT32 L = (Luma[i] + 128) * 16384;
    const UINT32 R = Clamp255((L + C.Red[i]) >> 14), G = Clamp255((L + C.Green[i]) >> 14);
    const UINT32 B = Clamp255((L + C.Blue[i]) >> 14);
    Out[i] = (R << 16) | (G << 8) | B;
  }
}

// One MCU's samples into its rows of the image (Rows x Columns pixels at Out).
VOID StoreMcu(BOOLEAN Sub, const INT16 (*Y)[64], const INT16 *Cb, const INT16 *Cr, UINT32 *Out, UINT32 Stride,
              UINT32 Rows, UINT32 Columns) {
  CHROMA_ROW Chroma;
  INT16 Luma[16];
  for (UINT32 r = 0; r < Rows; r++, Out += Stride) {
    if (!Sub || (r & 1) == 0) {
      ChromaRow(Cb + (Sub ? r >> 1 : r) * 8, Cr + (Sub ? r >> 1 : r) * 8, Sub, &Chroma);
    }
    if (!Sub) {
      ConvertRow(Y[0] + r * 8, Chroma, Out, Columns);
      continue;
    }
    const INT16 *Left = Y[(r >> 3) * 2] + (r & 7) * 8, *Right = Y[(r >> 3) * 2 + 1] + (r & 7) * 8;
    for (UINT32 i = 0; i < 8; i++) {
      Luma[i] = Left[i];
      Luma[8 + i] = Right[i];
    }
    ConvertRow(Luma, Chroma, Out, Columns);
  }
}

// Resets the predictions at a restart marker where one is due.
VOID TakeRestart(JPEG_STATE *S, UINT32 Decoded) {
  if (S->RestartInterval == 0 || Decoded % S->RestartInterval != 0) {
    return;
  }
  // The marker counts only right after the current byte: no whole byte taken ahead.
  if (S->BitCount < 8 && S->Pos + 1 < S->ScanEnd && S->Data[S->Pos] == 0xFF && S->Data[S->Pos + 1] >= 0xD0 &&
      S->Data[S->Pos + 1] <= 0xD7) {
    S->Prediction[0] = S->Prediction[1] = S->Prediction[2] = 0;
    S->Pos += 2;
    S->BitCount = 0;
  }
}

BOOLEAN DecodeScan(JPEG_STATE *S, UINT32 *Pixels, UINT32 PaddedWidth, UINT32 PaddedHeight) {
  BOOLEAN Sub = S->LumaSampling == 0x22;
  UINT32 McuSize = Sub ? 16 : 8;
  UINT32 McuColumns = (S->Width + McuSize - 1) / McuSize;
  UINT32 McuRows = (S->Height + McuSize - 1) / McuSize;
  S->Pos = S->ScanStart;
  S->Bits = 0;
  S->BitCount = 0;
  INT16 Y[4][64], Cb[64], Cr[64];
  UINT32 Decoded = 0;
  for (UINT32 My = 0; My < McuRows; My++) {
    for (UINT32 Mx = 0; Mx < McuColumns; Mx++) {
      UINT32 LumaBlocks = Sub ? 4 : 1;
      for (UINT32 b = 0; b < LumaBlocks; b++) {
        if (!DecodeBlock(S, 0, Y[b])) return FALSE;
      }
      if (!DecodeBlock(S, 1, Cb) || !DecodeBlock(S, 2, Cr)) {
        return FALSE;
      }
      const UINT32 Rows = PaddedHeight - My * McuSize < McuSize ? PaddedHeight - My * McuSize : McuSize;
      const UINT32 Columns = PaddedWidth - Mx * McuSize < McuSize ? PaddedWidth - Mx * McuSize : McuSize;
      StoreMcu(Sub, Y, Cb, Cr, Pixels + (UINTN)(My * McuSize) * PaddedWidth + Mx * McuSize, PaddedWidth, Rows,
               Columns);
      Decoded++;
      TakeRestart(S, Decoded);
    }
  }
  return TRUE;
}

}  // namespace

EFI_STATUS DecodeJpeg(const UINT8 *Data, UINT32 Size, VOID **Pixels, UINT32 *BufferSize,
                      UINT32 *Height, UINT32 *Width, UINT32 *Stride) {
  if (Data == NULL || Pixels == NULL || BufferSize == NULL || Height == NULL || Width == NULL ||
      Stride == NULL) {
    DEBUG((DEBUG_ERROR, "JPEG: DecodeJpeg without data or an output\n"));
    return EFI_INVALID_PARAMETER;
  }
  JPEG_STATE *S = (JPEG_STATE *)AllocateZeroPool(sizeof(JPEG_STATE));
  if (S == NULL) {
    DEBUG((DEBUG_ERROR, "JPEG: no memory for the decoder state\n"));
    return EFI_OUT_OF_RESOURCES;
  }
  S->Data = Data;
  S->Size = Size;
  EFI_STATUS Status = EFI_UNSUPPORTED;
  UINT32 PaddedWidth = 0, PaddedHeight = 0, Needed = 0;
  BOOLEAN Own = *Pixels == NULL;
  if (!ParseMarkers(S)) {
    DEBUG((DEBUG_ERROR, "JPEG: %d bytes: markers not understood\n", Size));
    goto Done;
  }
  PaddedWidth = (S->Width + 15) & ~15u;
  PaddedHeight = (S->Height + 15) & ~15u;
  if (PaddedWidth == 0 || PaddedHeight == 0 ||
      (UINT64)PaddedWidth * PaddedHeight >= MAX_PADDED_PIXELS) {
    DEBUG((DEBUG_ERROR, "JPEG: %d x %d image beyond the limits\n", S->Width, S->Height));
    goto Done;
  }
  Needed = PaddedWidth * PaddedHeight * 4;
  if (Own) {
    Status = AllocateZeroed(Pixels, Needed);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "JPEG: no memory for %d pixel bytes: %r\n", Needed, Status));
      goto Done;
    }
    *BufferSize = Needed;
  } else if (*BufferSize < Needed) {
    DEBUG((DEBUG_ERROR, "JPEG: caller's %d bytes, %d needed\n", *BufferSize, Needed));
    *BufferSize = Needed;
    Status = EFI_BUFFER_TOO_SMALL;
    goto Done;
  } else {
    ZeroMem(*Pixels, Needed);
  }
  if (!DecodeScan(S, (UINT32 *)*Pixels, PaddedWidth, PaddedHeight)) {
    DEBUG((DEBUG_ERROR, "JPEG: scan data not decoded\n"));
    Status = EFI_UNSUPPORTED;
    goto Done;
  }
  Status = EFI_SUCCESS;
  if (PaddedWidth != S->Width) {
    UINT32 *P = (UINT32 *)*Pixels;
    UINT32 Exact = S->Width * S->Height * 4;
    if (Own) {
      VOID *Packed = NULL;
      Status = AllocateZeroed(&Packed, Exact);
      if (EFI_ERROR(Status)) {
        DEBUG((DEBUG_ERROR, "JPEG: no memory for %d packed pixel bytes: %r\n", Exact, Status));
        goto Done;
      }
      for (UINT32 r = 0; r < S->Height; r++) {
        CopyMem((UINT32 *)Packed + (UINTN)r * S->Width, P + (UINTN)r * PaddedWidth, S->Width * 4);
      }
      FreeAndClear(Pixels);
      *Pixels = Packed;
      *BufferSize = Exact;
    } else {
      // A caller's buffer is packed in place; it stays the caller's.
      for (UINT32 r = 1; r < S->Height; r++) {
        CopyMem(P + (UINTN)r * S->Width, P + (UINTN)r * PaddedWidth, S->Width * 4);
      }
    }
  }
  *Width = S->Width;
  *Height = S->Height;
  *Stride = S->Width;
Done:
  FreePool(S);
  return Status;
}

}  // namespace setup_gui
