// The Sensor family: how many sensors of a kind there are, and one property
// of one of them. This platform knows no sensor: the count is 0 and a read
// leaves its result undefined.
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "foundation/net/qen_socket.h"

namespace {

using native_args::UInt;

QEN_ScriptValue* Sensor_Count(QEN_Array* arguments, QEN_ScriptContext* context) {
  return native_args::ReturnUInt(context, static_cast<uint32_t>(SensorGetCount(UInt(arguments, 0))));
}

QEN_ScriptValue* Sensor_Read(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ScriptValue* result = NewScriptValueFor(context);
  // The platform's answer is not used: an unread property stays undefined.
  if (result) SensorRead(UInt(arguments, 0), UInt(arguments, 1), UInt(arguments, 2), result);
  return result;
}

constexpr native_args::NativeRow kSensorNatives[] = {
    {"Sensor_Count", Sensor_Count, 1, 1, TYPE_UINT},
    {"Sensor_Read", Sensor_Read, 3, 3, TYPE_VALUE},
};

// Each kind's value is its place in this table.
constexpr const char* kSensorTypes[] = {
    "SENSOR_TYPE_UNKNOWN",
    "SENSOR_TYPE_LOCATION_GPS",
    "SENSOR_TYPE_LOCATION_STATIC",
    "SENSOR_TYPE_LOCATION_LOOKUP",
    "SENSOR_TYPE_LOCATION_TRIANGULATION",
    "SENSOR_TYPE_LOCATION_OTHER",
    "SENSOR_TYPE_LOCATION_BROADCAST",
    "SENSOR_TYPE_LOCATION_DEAD_RECKONING",
    "SENSOR_TYPE_ENVIRONMENTAL_TEMPERATURE",
    "SENSOR_TYPE_ENVIRONMENTAL_ATMOSPHERIC_PRESSURE",
    "SENSOR_TYPE_ENVIRONMENTAL_HUMIDITY",
    "SENSOR_TYPE_ENVIRONMENTAL_WIND_SPEED",
    "SENSOR_TYPE_ENVIRONMENTAL_WIND_DIRECTION",
    "SENSOR_TYPE_ACCELEROMETER_1D",
    "SENSOR_TYPE_ACCELEROMETER_2D",
    "SENSOR_TYPE_ACCELEROMETER_3D",
    "SENSOR_TYPE_MOTION_DETECTOR",
    "SENSOR_TYPE_GYROMETER_1D",
    "SENSOR_TYPE_GYROMETER_2D",
    "SENSOR_TYPE_GYROMETER_3D",
    "SENSOR_TYPE_SPEEDOMETER",
    "SENSOR_TYPE_COMPASS_1D",
    "SENSOR_TYPE_COMPASS_2D",
    "SENSOR_TYPE_COMPASS_3D",
    "SENSOR_TYPE_INCLINOMETER_1D",
    "SENSOR_TYPE_INCLINOMETER_2D",
    "SENSOR_TYPE_INCLINOMETER_3D",
    "SENSOR_TYPE_DISTANCE_1D",
    "SENSOR_TYPE_DISTANCE_2D",
    "SENSOR_TYPE_DISTANCE_3D",
    "SENSOR_TYPE_AGGREGATED_QUADRANT_ORIENTATION",
    "SENSOR_TYPE_AGGREGATED_DEVICE_ORIENTATION",
    "SENSOR_TYPE_AGGREGATED_SIMPLE_DEVICE_ORIENTATION",
    "SENSOR_TYPE_VOLTAGE",
    "SENSOR_TYPE_CURRENT",
    "SENSOR_TYPE_CAPACITANCE",
    "SENSOR_TYPE_RESISTANCE",
    "SENSOR_TYPE_INDUCTANCE",
    "SENSOR_TYPE_ELECTRICAL_POWER",
    "SENSOR_TYPE_POTENTIOMETER",
    "SENSOR_TYPE_FREQUENCY",
    "SENSOR_TYPE_BOOLEAN_SWITCH",
    "SENSOR_TYPE_MULTIVALUE_SWITCH",
    "SENSOR_TYPE_FORCE",
    "SENSOR_TYPE_SCALE",
    "SENSOR_TYPE_PRESSURE",
    "SENSOR_TYPE_STRAIN",
    "SENSOR_TYPE_BOOLEAN_SWITCH_ARRAY",
    "SENSOR_TYPE_HUMAN_PRESENCE",
    "SENSOR_TYPE_HUMAN_PROXIMITY",
    "SENSOR_TYPE_TOUCH",
    "SENSOR_TYPE_AMBIENT_LIGHT",
    "SENSOR_TYPE_RFID_SCANNER",
    "SENSOR_TYPE_BARCODE_SCANNER",
};

constexpr native_args::ConstantRow kSensorAll[] = {{"SENSOR_TYPE_ALL", -1}};

constexpr const char* kSensorProperties[] = {
    "SENSOR_PROP_ACCELERATION_X", "SENSOR_PROP_ACCELERATION_Y", "SENSOR_PROP_ACCELERATION_Z",
    "SENSOR_PROP_LONGITUDE",      "SENSOR_PROP_LATITUDE",       "SENSOR_PROP_ALTITUDE",
};

}  // namespace

void RegisterSensorNatives(NativeLibrary* library) {
  native_args::RegisterRows(library, kSensorNatives);
  native_args::RegisterNumberedConstants(library, kSensorTypes);
  native_args::RegisterConstants(library, kSensorAll);
  native_args::RegisterNumberedConstants(library, kSensorProperties);
}
