#!/usr/bin/python3
"""Builds a NetworkManager stand-in's state on the private system bus.

    networkmanager-standin.py SCENE...

The stand-in is python3-dbusmock's networkmanager template, already running. Scenes:
  wifi          a Wi-Fi device wlan0 joined to "HomeNet" (WPA3, 5 GHz), with access points of
                every security kind on 2.4, 5 and 6 GHz, a hidden one, one whose name is markup
                and one whose name is not UTF-8; a scan takes 300 ms and finds one more, "LateComer"
  disconnected  as wifi, joined to nothing
  scanfails     as wifi, and every scan request fails
  silentscan    as wifi, and a scan never ends: its request is taken, LastScan never changes
  vpn           an active VPN connection
  wired         eth0 with an address from DHCP, eth1 set by hand, eth2 with neither
  ethernet      an Ethernet device only, no Wi-Fi
  ssid=HEX      one more access point on wlan0 (after a scene that makes it), with the BSSID
                02:00:00:00:01:00 and the name of these bytes, in hexadecimal
"""
import sys

import dbus

NM = 'org.freedesktop.NetworkManager'
MOCK = 'org.freedesktop.DBus.Mock'
DEVICE = 'org.freedesktop.NetworkManager.Device'
WIRELESS = 'org.freedesktop.NetworkManager.Device.Wireless'
AP = 'org.freedesktop.NetworkManager.AccessPoint'
ACTIVE = 'org.freedesktop.NetworkManager.Connection.Active'
SETTINGS = 'org.freedesktop.NetworkManager.Settings.Connection'
ACTIVATED = 100

PRIVACY = 0x1
CCMP = 0x8 | 0x80
TKIP = 0x4 | 0x40
PSK, EAP, SAE, OWE, SUITE_B = 0x100, 0x200, 0x400, 0x800, 0x2000

bus = dbus.SystemBus()


def mock(path):
    return dbus.Interface(bus.get_object(NM, path), MOCK)


manager = mock('/org/freedesktop/NetworkManager')

# name, ssid bytes, bssid, MHz, strength %, Flags, WpaFlags, RsnFlags
ACCESS_POINTS = [
    ('home', b'HomeNet', '02:00:00:00:00:01', 5180, 90, PRIVACY, 0, SAE | CCMP),
    ('corp', b'CorpNet', '02:00:00:00:00:02', 2437, 60, PRIVACY, 0, EAP | CCMP),
    ('netgear', b'NETGEAR_24', '02:00:00:00:00:03', 2412, 70, PRIVACY, 0, PSK | CCMP),
    ('oldwpa', b'OldRouter', '02:00:00:00:00:04', 2462, 20, PRIVACY, PSK | TKIP, 0),
    ('wep', b'Legacy', '02:00:00:00:00:05', 2422, 10, PRIVACY, 0, 0),
    ('open', b'CafeGuest', '02:00:00:00:00:06', 5745, 50, 0, 0, 0),
    ('owe', b'Airport', '02:00:00:00:00:07', 6115, 40, PRIVACY, 0, OWE | CCMP),
    ('lab', b'Lab192', '02:00:00:00:00:08', 5955, 30, PRIVACY, 0, SUITE_B),
    ('mystery', b'Mystery', '02:00:00:00:00:09', 2417, 35, PRIVACY, 0, CCMP),
    ('hidden', b'', '02:00:00:00:00:0a', 5500, 45, PRIVACY, 0, PSK | CCMP),
    ('nul', b'\0\0\0\0', '02:00:00:00:00:0b', 2447, 25, PRIVACY, 0, PSK | CCMP),
    ('markup', b'<b>Free</b> & <i>Co</i>', '02:00:00:00:00:0c', 2452, 15, 0, 0, 0),
    ('latin1', b'Caf\xe9\xff', '', 2457, 5, PRIVACY, 0, PSK | CCMP),
]

# Runs inside the stand-in: the scan ends 300 ms after the request, with one more network, where
# scans end at all.
REQUEST_SCAN = '''
from gi.repository import GLib
def finish(self=self):
    if self.fail_scans:
        return False
    try:
        objects['/org/freedesktop/NetworkManager'].AddAccessPoint(
            self.__dbus_object_path__, 'late', 'LateComer', '02:00:00:00:00:99', 2, 5200, 54000, 100, 0)
    except dbus.exceptions.DBusException:
        pass
    last = self.Get('org.freedesktop.NetworkManager.Device.Wireless', 'LastScan')
    self.UpdateProperties('org.freedesktop.NetworkManager.Device.Wireless', {'LastScan': dbus.Int64(last + 1000)})
    return False
if self.fail_scans:
    raise dbus.exceptions.DBusException('The radio is switched off', name='org.freedesktop.NetworkManager.Device.Failed')
if self.scans_end:
    GLib.timeout_add(300, finish)
'''


def wifi(joined=True, fail_scans=False, scans_end=True):
    device = manager.AddWiFiDevice('wlan0', 'wlan0', ACTIVATED)
    device_mock = mock(device)
    device_mock.AddProperty(WIRELESS, 'LastScan', dbus.Int64(1000))
    device_mock.AddProperty(WIRELESS, 'ActiveAccessPoint', dbus.ObjectPath('/'))
    device_mock.UpdateProperties(WIRELESS, {'Bitrate': dbus.UInt32(866000)})
    device_mock.AddMethod(WIRELESS, 'RequestScan', 'a{sv}', '',
                          f'self.fail_scans = {fail_scans}\nself.scans_end = {scans_end}\n' + REQUEST_SCAN)
    for name, ssid, bssid, mhz, strength, flags, wpa, rsn in ACCESS_POINTS:
        path = manager.AddAccessPoint(device, name, 'placeholder', bssid, 2, mhz, 54000, strength, 0)
        mock(path).UpdateProperties(AP, {'Ssid': dbus.ByteArray(ssid), 'Flags': dbus.UInt32(flags),
                                         'WpaFlags': dbus.UInt32(wpa), 'RsnFlags': dbus.UInt32(rsn)})
    if joined:
        # The stand-in's UpdateProperties cannot wrap object paths; SetProperty can.
        manager.SetProperty(device, WIRELESS, 'ActiveAccessPoint',
                            dbus.ObjectPath('/org/freedesktop/NetworkManager/AccessPoint/home'))


def active_connection(name, kind, is_vpn, settings):
    connection = '/org/freedesktop/NetworkManager/Settings/' + name
    manager.AddObject(connection, SETTINGS, {}, [('GetSettings', '', 'a{sa{sv}}', f'ret = {settings!r}')])
    active = '/org/freedesktop/NetworkManager/ActiveConnection/' + name
    manager.AddObject(active, ACTIVE, {'Type': kind, 'Vpn': is_vpn, 'Connection': dbus.ObjectPath(connection),
                                       'Devices': dbus.Array([], signature='o')}, [])
    nm = dbus.Interface(bus.get_object(NM, '/org/freedesktop/NetworkManager'), 'org.freedesktop.DBus.Properties')
    connections = nm.Get(NM, 'ActiveConnections')
    connections.append(dbus.ObjectPath(active))
    manager.SetProperty('/org/freedesktop/NetworkManager', NM, 'ActiveConnections', connections)
    return active


def wired():
    dhcp = manager.AddEthernetDevice('eth0', 'eth0', ACTIVATED)
    mock(dhcp).AddProperty(DEVICE, 'Dhcp4Config', dbus.ObjectPath('/org/freedesktop/NetworkManager/DHCP4Config/1'))
    manual = manager.AddEthernetDevice('eth1', 'eth1', ACTIVATED)
    mock(manual).AddProperty(DEVICE, 'Dhcp4Config', dbus.ObjectPath('/'))
    active = active_connection('office', '802-3-ethernet', False,
                               {'connection': {'id': 'office'}, 'ipv4': {'method': 'manual'}})
    manager.SetProperty(manual, DEVICE, 'ActiveConnection', dbus.ObjectPath(active))
    manager.AddEthernetDevice('eth2', 'eth2', ACTIVATED)


SCENES = {
    'wifi': wifi,
    'disconnected': lambda: wifi(joined=False),
    'scanfails': lambda: wifi(fail_scans=True),
    'silentscan': lambda: wifi(scans_end=False),
    'vpn': lambda: active_connection('tunnel', 'vpn', True, {'connection': {'id': 'tunnel'}}),
    'wired': wired,
    'ethernet': lambda: manager.AddEthernetDevice('eth0', 'eth0', ACTIVATED),
}

def named_access_point(ssid):
    device = '/org/freedesktop/NetworkManager/Devices/wlan0'
    path = manager.AddAccessPoint(device, 'named', 'placeholder', '02:00:00:00:01:00', 2, 2412, 54000, 55, 0)
    mock(path).UpdateProperties(AP, {'Ssid': dbus.ByteArray(ssid), 'Flags': dbus.UInt32(PRIVACY),
                                     'WpaFlags': dbus.UInt32(0), 'RsnFlags': dbus.UInt32(PSK | CCMP)})


for scene in sys.argv[1:]:
    if scene.startswith('ssid='):
        named_access_point(bytes.fromhex(scene[len('ssid='):]))
    else:
        SCENES[scene]()
