#!/usr/bin/python3
"""A Modbus TCP gateway in front of a serial RTU line, made of pymodbus alone.

pymodbus forwards a TCP request to a serial line by giving its TCP server remote device contexts
whose client is its own serial RTU client; this is that, and nothing of ours. Every unit identifier
1..247 and 250 goes to the same client on the same line, so whatever address the sensor answers
at is reached; --units narrows that to a routing table, and a unit it has no route to gets
pymodbus's answer for it, exception 0B (target device failed to respond).

    modbus-gateway.py --port PORT --serial DEVICE [--baud 9600] [--timeout 1] [--units 3,250]

It listens on 127.0.0.1:PORT and prints "ready <port>" once it does. pymodbus's own log follows on
standard output, one "log <logger> <level> <message>" line each: what came in on TCP, what went out
on the serial line and what came back (pymodbus logs the hex bytes at the debug level).
Run with Debian's /usr/bin/python3 (python3-pymodbus 3.0.0); SIGTERM ends it.
"""

import argparse
import asyncio
import logging
import signal
import sys

from pymodbus.client import ModbusSerialClient
from pymodbus.datastore import ModbusServerContext
from pymodbus.datastore.remote import RemoteSlaveContext
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server.async_io import ModbusTcpServer

# 250 is the sensors' "whoever is there" read address; pymodbus's context refuses numbers above
# 247 through its setter, but looks any key of its dictionary up. Its RTU client then refuses the
# answer, which comes from the sensor's own address, as not from the unit asked: through this
# gateway a read at 250 ends in an exception, as through many a real one.
ALL_UNITS = list(range(1, 248)) + [250]


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True, help="TCP port on 127.0.0.1")
    parser.add_argument("--serial", required=True, help="serial device or pty of the RTU line")
    parser.add_argument("--baud", type=int, default=9600)
    # pymodbus 3.0.0 takes whole seconds here.
    parser.add_argument("--timeout", type=int, default=1, help="seconds to wait for the sensor")
    parser.add_argument("--units", help="unit identifiers forwarded, comma separated (default 1..247 and 250)")
    return parser.parse_args()


def log_to_stdout():
    handler = logging.StreamHandler(sys.stdout)
    handler.setFormatter(logging.Formatter("log %(name)s %(levelname)s %(message)s"))
    root = logging.getLogger()
    # pymodbus.constants configures a stderr handler of its own on import; one copy is enough.
    for other in list(root.handlers):
        root.removeHandler(other)
    root.addHandler(handler)
    root.setLevel(logging.DEBUG)
    # Its event loop's own chatter says nothing about the gateway.
    logging.getLogger("asyncio").setLevel(logging.WARNING)


async def serve(arguments):
    client = ModbusSerialClient(
        port=arguments.serial,
        framer=ModbusRtuFramer,
        baudrate=arguments.baud,
        timeout=arguments.timeout,
        retries=0,
    )
    units = [int(unit, 0) for unit in arguments.units.split(",")] if arguments.units else ALL_UNITS
    contexts = {unit: RemoteSlaveContext(client, unit=unit) for unit in units}
    # pymodbus's TCP framer drops a request whose unit is not among the contexts without a word,
    # before the lookup that would answer 0B for it; unit 0 among them lets every unit through to
    # that lookup. Unit 0 is broadcast on the line, which a sensor never answers.
    contexts.setdefault(0, RemoteSlaveContext(client, unit=0))
    context = ModbusServerContext(slaves=contexts, single=False)
    server = ModbusTcpServer(
        context,
        ModbusSocketFramer,
        None,
        ("127.0.0.1", arguments.port),
        allow_reuse_address=True,
    )
    stopped = asyncio.Event()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stopped.set)
    serving = asyncio.create_task(server.serve_forever())
    await server.serving
    print(f"ready {arguments.port}", flush=True)
    await stopped.wait()
    await server.shutdown()
    serving.cancel()
    client.close()


def main():
    arguments = parse_arguments()
    log_to_stdout()
    asyncio.run(serve(arguments))


if __name__ == "__main__":
    main()
