// FCH SMBus host and ASF controllers.
#include "fch_registers.h"
#include "board_buses.h"
#include "library/io.h"

namespace tuning_hub {
namespace {

constexpr UINT16 SMBUS_DEFAULT_BASE = 0x0B00;
constexpr UINT16 ASF_OFFSET = 0x20;
constexpr UINT16 IO_DELAY_PORT = 0xEB;

enum : UINT16 { REG_STATUS = 0, REG_CONTROL = 2, REG_COMMAND = 3, REG_ADDRESS = 4,
                REG_DATA0 = 5, REG_BLOCK = 7 };
enum : UINT8 { STATUS_BUSY = 0x01, STATUS_DONE = 0x02, STATUS_DEVICE_ERROR = 0x04 };
enum : UINT8 { START_BYTE_DATA = 0x48, START_BLOCK = 0x54 };
constexpr UINTN WRITE_ATTEMPTS = 5;

// One controller's registers; Delays: a delay write after every poll.
struct SMBUS_PORTS {
  UINT16 Base;
  BOOLEAN Delays;
};

SMBUS_PORTS HostPorts() {
  UINT16 Base;
  GetSmbusBase(&Base);
  return {Base, TRUE};
}

SMBUS_PORTS AsfPorts() {
  UINT16 Base;
  GetSmbusBase(&Base);
  return {(UINT16)(Base + ASF_OFFSET), FALSE};
}

VOID Write(const SMBUS_PORTS &P, UINT16 Reg, UINT8 Value) {
  IoWrite8(P.Base + Reg, Value);
  IoWrite8(IO_DELAY_PORT, 0x55);
}

// Controller present and idle; the status is cleared on every read of the wait.
EFI_STATUS Begin(const SMBUS_PORTS &P) {
  if (IoRead8(P.Base + REG_STATUS) == 0xFF && IoRead8(P.Base + REG_CONTROL) == 0xFF) {
    return EFI_DEVICE_ERROR;
  }
  for (UINTN Poll = 0; Poll < TUNING_SMBUS_POLL_LIMIT; ++Poll) {
    UINT8 Status = IoRead8(P.Base + REG_STATUS);
    IoWrite8(P.Base + REG_STATUS, Status);
    if ((Status & STATUS_BUSY) == 0) {
      return EFI_SUCCESS;
    }
    if (P.Delays) {
      IoWrite8(IO_DELAY_PORT, 0x55);
    }
  }
  return EFI_DEVICE_ERROR;
}

EFI_STATUS Complete(const SMBUS_PORTS &P) {
  for (UINTN Poll = 0; Poll < TUNING_SMBUS_POLL_LIMIT; ++Poll) {
    UINT8 Status = IoRead8(P.Base + REG_STATUS);
    if (Status & (STATUS_DONE | STATUS_DEVICE_ERROR)) {
      IoWrite8(P.Base + REG_STATUS, Status);
      return (Status & STATUS_DEVICE_ERROR) ? EFI_DEVICE_ERROR : EFI_SUCCESS;
    }
    if (P.Delays) {
      IoWrite8(IO_DELAY_PORT, 0x55);
    }
  }
  IoWrite8(P.Base + REG_STATUS, IoRead8(P.Base + REG_STATUS));
  return EFI_DEVICE_ERROR;
}

EFI_STATUS ByteWriteOnce(const SMBUS_PORTS &P, UINT8 Address, UINT8 Command, UINT8 Data) {
  EFI_STATUS Status = Begin(P);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Write(P, REG_ADDRESS, Address & 0xFE);
  Write(P, REG_COMMAND, Command);
  Write(P, REG_DATA0, Data);
  Write(P, REG_CONTROL, START_BYTE_DATA);
  return Complete(P);
}

EFI_STATUS ByteWrite(const SMBUS_PORTS &P, UINT8 Address, UINT8 Command, UINT8 Data) {
  EFI_STATUS Status = EFI_DEVICE_ERROR;
  for (UINTN Attempt = 0; Attempt < WRITE_ATTEMPTS; ++Attempt) {
    Status = ByteWriteOnce(P, Address, Command, Data);
    if (Status != EFI_DEVICE_ERROR) {
      break;
    }
  }
  return Status;
}

EFI_STATUS ByteRead(const SMBUS_PORTS &P, UINT8 Address, UINT8 Command, UINT8 *Data) {
  EFI_STATUS Status = Begin(P);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Write(P, REG_ADDRESS, Address | 1);
  Write(P, REG_COMMAND, Command);
  Write(P, REG_CONTROL, START_BYTE_DATA);
  Status = Complete(P);
  if (!EFI_ERROR(Status)) {
    *Data = IoRead8(P.Base + REG_DATA0);
  }
  return Status;
}

}  // namespace

EFI_STATUS GetSmbusBase(UINT16 *Base) {
  MmioWrite8(FCH_PM_SMBUS_ENABLE, MmioRead8(FCH_PM_SMBUS_ENABLE) | 7);
  UINT8 High = MmioRead8(FCH_PM_SMBUS_BASE);
  *Base = High == 0xFF ? SMBUS_DEFAULT_BASE : (UINT16)(High << 8);
  return EFI_SUCCESS;
}

EFI_STATUS SmbusWriteByte(UINT8 Address, UINT8 Command, UINT8 Data) {
  return ByteWrite(HostPorts(), Address, Command, Data);
}

EFI_STATUS SmbusReadBlock(UINT8 Address, UINT8 Reserved, UINT8 Data[TUNING_SMBUS_BLOCK_SIZE],
                          UINT8 *Count) {
  *Count = TUNING_SMBUS_BLOCK_SIZE;
  SMBUS_PORTS P = HostPorts();
  EFI_STATUS Status = Begin(P);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Write(P, REG_DATA0, TUNING_SMBUS_BLOCK_SIZE);
  Write(P, REG_ADDRESS, Address | 1);
  Write(P, REG_COMMAND, 0);
  Write(P, REG_CONTROL, START_BLOCK);
  Status = Complete(P);
  IoRead8(P.Base + REG_CONTROL);  // resets the block index
  for (UINTN I = 0; I < TUNING_SMBUS_BLOCK_SIZE; ++I) {
    Data[I] = IoRead8(P.Base + REG_BLOCK);
  }
  return Status;
}

EFI_STATUS SmbusWriteBlock(UINT8 Address, UINT8 Reserved, UINT8 Length, const UINT8 *Data) {
  if (Length > 32) {
    return EFI_DEVICE_ERROR;
  }
  SMBUS_PORTS P = HostPorts();
  EFI_STATUS Status = Begin(P);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Write(P, REG_ADDRESS, Address & 0xFE);
  Write(P, REG_COMMAND, 0);
  IoRead8(P.Base + REG_CONTROL);
  Write(P, REG_DATA0, Length);
  for (UINTN I = 0; I < Length; ++I) {
    Write(P, REG_BLOCK, Data[I]);
  }
  Write(P, REG_CONTROL, START_BLOCK);
  return Complete(P);
}

EFI_STATUS SmbusBlockReadByte(UINT8 Address, UINT8 Reserved, UINT8 *Data) {
  SMBUS_PORTS P = HostPorts();
  EFI_STATUS Status = Begin(P);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Write(P, REG_ADDRESS, Address | 1);
  Write(P, REG_COMMAND, 9);
  Write(P, REG_DATA0, 1);
  IoRead8(P.Base + REG_CONTROL);
  Write(P, REG_CONTROL, START_BLOCK);
  Status = Complete(P);
  if (!EFI_ERROR(Status)) {
    *Data = IoRead8(P.Base + REG_BLOCK);
  }
  return Status;
}

EFI_STATUS SmbusBlockWriteByte(UINT8 Address, UINT8 Command, UINT8 Data) {
  SMBUS_PORTS P = HostPorts();
  EFI_STATUS Status = Begin(P);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Write(P, REG_ADDRESS, Address & 0xFE);
  Write(P, REG_COMMAND, Command);
  Write(P, REG_DATA0, 1);
  IoRead8(P.Base + REG_CONTROL);
  Write(P, REG_BLOCK, Data);
  IoRead8(P.Base + REG_CONTROL);
  Write(P, REG_CONTROL, START_BLOCK);
  return Complete(P);
}

EFI_STATUS SmbusReadByte(UINT8 Address, UINT8 Command, UINT8 *Data) {
  return ByteRead(HostPorts(), Address, Command, Data);
}

EFI_STATUS AsfReadByte(UINT8 Address, UINT8 Command, UINT8 *Data) {
  return ByteRead(AsfPorts(), Address, Command, Data);
}

EFI_STATUS AsfWriteByte(UINT8 Address, UINT8 Command, UINT8 Data) {
  return ByteWrite(AsfPorts(), Address, Command, Data);
}

}  // namespace tuning_hub
