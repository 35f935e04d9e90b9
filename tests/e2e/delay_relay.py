#!/usr/bin/env python3
"""A TCP relay on 127.0.0.1 that holds every byte a fixed time in each direction, as a
long link does: the port it listens on (picked free) is printed on the first line.

usage: delay_relay.py TARGET_PORT SECONDS_EACH_WAY
"""
import asyncio
import sys
import time


async def carry(reader, writer, delay):
    """Reads from `reader` as bytes come and writes each `delay` seconds later."""
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            await asyncio.sleep(max(0, due - time.monotonic()))
            writer.write(data)
            await writer.drain()
        writer.close()

    sender = asyncio.ensure_future(deliver())
    try:
        while data := await reader.read(1 << 16):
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

    async def relay(client_reader, client_writer):
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target)
        await asyncio.gather(carry(client_reader, server_writer, delay),
                             carry(server_reader, client_writer, delay))

    server = await asyncio.start_server(relay, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
