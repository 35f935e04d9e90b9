#!/usr/bin/env python3
"""A TCP relay on 127.0.0.1 that holds every byte a fixed time in each direction, as a
long link does, and carries at most BYTES_PER_SECOND each way if given: the port it
listens on (picked free) is printed on the first line.

usage: delay_relay.py TARGET_PORT SECONDS_EACH_WAY [BYTES_PER_SECOND]
"""
import asyncio
import sys
import time


async def carry(reader, writer, delay, rate):
    """Reads from `reader` as bytes come and writes each `delay` seconds later, at most
    `rate` bytes a second (0: as fast as they come)."""
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            await asyncio.sleep(max(0, due - time.monotonic()))
            writer.write(data)
            await writer.drain()
            if rate:
                await asyncio.sleep(len(data) / rate)
        writer.close()

    sender = asyncio.ensure_future(deliver())
    try:
        while data := await reader.read(1 << 14):
            queue.put_nowait((time.monotonic() + delay, data))
    except ConnectionError:
        pass
    queue.put_nowait((0, None))
    try:
        await sender
    except ConnectionError:
        pass


async def main():
    target, delay = int(sys.argv[1]), float(sys.argv[2])
    rate = float(sys.argv[3]) if len(sys.argv) > 3 else 0

    async def relay(client_reader, client_writer):
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target)
        await asyncio.gather(carry(client_reader, server_writer, delay, rate),
                             carry(server_reader, client_writer, delay, rate))

    server = await asyncio.start_server(relay, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
