#!/usr/bin/env python3
"""tavo-play behind nginx as deploy/nginx/tavo-play.conf ships it (its name,
ports, certificate, folders and instances replaced by the test's): TLS with
a certificate made here by openssl, three instances behind it on loopback.
The API table (play_api_tests) and a browser smoke test pass through it
over HTTPS; then 1,000 compilations are spread over the instances while one
of them is killed with SIGKILL, and every one is answered.

    proxy_test.py --server build/play/tavo-play --api-tests build/tests/play/play_api_tests \\
        --codemirror /usr/share/javascript/codemirror --screenshots DIR

Needs Debian's nginx and openssl, and for the browser chromium,
chromium-driver and python3-selenium (run it with /usr/bin/python3)."""

import argparse
import base64
import concurrent.futures
import hashlib
import http.client
import json
import os
import pathlib
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench" / "play"))
import class_load  # noqa: E402  (tavo-play started for a test)

CONF = ROOT / "deploy" / "nginx" / "tavo-play.conf"
NAME = "play.test"
# The API table's limits (tests/play/api_test.cpp: kLimits).
TABLE_LIMITS = ["--max-source=8K", "--max-input=1K", "--max-output=4K", "--time-limit=1"]
HELLO = (ROOT / "examples" / "HELLO.TVS").read_bytes().decode("ascii")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs)


class Instance(class_load.Server):
    """A tavo-play behind the proxy, with its log of requests in a file."""

    def __init__(self, binary, folder, index):
        self.log_path = folder / f"instance{index}.log"
        self.log = open(self.log_path, "w")
        super().__init__(binary, [f"--allow-host={NAME}", *TABLE_LIMITS], log=self.log)

    def compilations(self):
        return self.log_path.read_text().count(" POST /api/compile 200")

    def stop(self):
        stopped = super().stop()
        self.log.close()
        return stopped


def certificate(folder):
    """A self-signed certificate for NAME; (cert, key, SPKI hash for Chromium)."""
    cert, key = folder / "cert.pem", folder / "key.pem"
    run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", f"/CN={NAME}",
         "-addext", f"subjectAltName=DNS:{NAME}", "-keyout", str(key), "-out", str(cert)])
    public = subprocess.run(["openssl", "x509", "-in", str(cert), "-pubkey", "-noout"], check=True,
                            capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=public, check=True,
                         capture_output=True).stdout
    return cert, key, base64.b64encode(hashlib.sha256(der).digest()).decode()


def replaced(text, old, new):
    if old not in text:
        raise AssertionError(f"deploy/nginx/tavo-play.conf has no {old!r} to replace")
    return text.replace(old, new)


def nginx_conf(folder, cert, key, web, codemirror, instances, https, plain):
    """The shipped configuration with the test's parts, inside a main file
    of the test's own."""
    text = CONF.read_text()
    text = replaced(text, "listen 443", f"listen 127.0.0.1:{https}")
    text = replaced(text, "listen 80", f"listen 127.0.0.1:{plain}")
    text = replaced(text, "play.example.org", NAME)
    text = replaced(text, f"/etc/ssl/certs/{NAME}.pem", str(cert))
    text = replaced(text, f"/etc/ssl/private/{NAME}.key", str(key))
    text = replaced(text, "root /usr/share/tavo/play;", f"root {web};")
    text = replaced(text, "alias /usr/share/javascript/codemirror/;", f"alias {codemirror}/;")
    for shipped, instance in zip((8081, 8082, 8083), instances):
        text = replaced(text, f"server 127.0.0.1:{shipped} ", f"server 127.0.0.1:{instance.port} ")
    (folder / "tavo-play.conf").write_text(text)
    user = "user nobody nogroup;\n" if os.geteuid() == 0 else ""
    temp = folder / "nginx-temp"
    main = (f"{user}worker_processes 2;\npid {folder}/nginx.pid;\nerror_log {folder}/nginx-error.log;\n"
            "events { worker_connections 4096; }\n"
            "http {\n    include /etc/nginx/mime.types;\n    default_type application/octet-stream;\n"
            f"    access_log off;\n    client_body_temp_path {temp}/body;\n    proxy_temp_path {temp}/proxy;\n"
            f"    fastcgi_temp_path {temp}/fastcgi;\n    uwsgi_temp_path {temp}/uwsgi;\n"
            f"    scgi_temp_path {temp}/scgi;\n    include {folder}/tavo-play.conf;\n}}\n")
    (folder / "nginx.conf").write_text(main)
    temp.mkdir()
    return folder / "nginx.conf"


class Connection(http.client.HTTPSConnection):
    """HTTPS to NAME, which means 127.0.0.1."""

    def connect(self):
        sock = socket.create_connection(("127.0.0.1", self.port), self.timeout)
        self.sock = self._context.wrap_socket(sock, server_hostname=self.host)


def api_table(api_tests, port, cert, instances):
    env = dict(os.environ, TAVO_PLAY_TEST_URL=f"https://{NAME}:{port}", TAVO_PLAY_TEST_CA=str(cert),
               TAVO_PLAY_TEST_WORK_DIRS=":".join(str(i.work) for i in instances))
    done = subprocess.run([api_tests, "--gtest_filter=PlayApi.TableOfRequests"], env=env, capture_output=True,
                          text=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError("the API table through the proxy failed:\n" + done.stdout[-4000:])


def plain_checks(port, plain_port, cert):
    """What nginx itself answers: the page's files with tavo-play's headers,
    one range at most, the redirect, other names refused."""
    context = ssl.create_default_context(cafile=str(cert))
    c = Connection(NAME, port, context=context, timeout=30)
    c.request("GET", "/js/app.js")
    r = c.getresponse()
    body = r.read()
    assert r.status == 200 and body == (ROOT / "play" / "web" / "js" / "app.js").read_bytes(), r.status
    assert r.getheader("Content-Type") == "text/javascript; charset=utf-8", r.getheader("Content-Type")
    assert "frame-ancestors 'none'" in r.getheader("Content-Security-Policy", ""), r.getheaders()
    assert r.getheader("X-Content-Type-Options") == "nosniff"
    c.request("GET", "/codemirror/lib/codemirror.js", headers={"Range": "bytes=0-9,20-29,40-49"})
    r = c.getresponse()
    r.read()
    assert r.status == 200, f"three ranges got {r.status}, not the whole file"
    c.request("POST", "/api/compile", json.dumps({"source": "x" * (8 << 20)}), {"Content-Type": "application/json"})
    r = c.getresponse()
    assert r.status == 413 and "larger" in json.loads(r.read())["error"], r.status
    c.close()
    c = http.client.HTTPConnection("127.0.0.1", plain_port, timeout=10)
    c.request("GET", "/x", headers={"Host": NAME})
    r = c.getresponse()
    r.read()
    assert r.status == 301 and r.getheader("Location") == f"https://{NAME}/x", (r.status, r.getheaders())
    c.close()
    # Another name over TLS: the handshake is refused.
    try:
        with socket.create_connection(("127.0.0.1", port), 10) as s:
            ssl.create_default_context(cafile=str(cert)).wrap_socket(s, server_hostname="other.test")
        raise AssertionError("a TLS handshake for another name was accepted")
    except ssl.SSLError:
        pass


def browser_smoke(port, spki, shots):
    """The page over HTTPS through the proxy in Chromium: every file loads,
    its first requests to the API are answered, nothing is refused by its
    security policy, and a run from the page's origin works."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.support.ui import WebDriverWait

    profile = tempfile.mkdtemp(prefix="tavo-play-proxy-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
                 f"--host-resolver-rules=MAP {NAME} 127.0.0.1", f"--ignore-certificate-errors-spki-list={spki}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium will not start as root without it
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.set_window_size(1280, 1000)
        url = f"https://{NAME}:{port}/"
        driver.get(url)
        entries = "return performance.getEntriesByType('resource').map(e => [e.name, e.responseStatus]);"
        WebDriverWait(driver, 20, 0.1).until(
            lambda d: any("api/compile" in name for name, _ in d.execute_script(entries)))
        loaded = driver.execute_script(entries)
        # The page has no icon: the browser's asking for one is not the page's.
        bad = [(name, status) for name, status in loaded if status != 200 and not name.endswith("/favicon.ico")]
        assert not bad, f"answers that were not 200: {bad}"
        assert any(name.endswith("/js/app.js") for name, _ in loaded) and \
            any("api/examples" in name for name, _ in loaded), loaded
        answer = driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch('api/run', {method: 'POST', body: JSON.stringify({source: arguments[0]})})
              .then(r => r.json()).then(done, e => done({error: String(e)}));""", HELLO)
        assert answer.get("run", {}).get("output") == "Hello, world!\r\n", answer
        refused = [e["message"] for e in driver.get_log("browser")
                   if e.get("level") == "SEVERE" and "favicon.ico" not in e["message"]]
        assert not refused, f"the browser reported: {refused}"
        driver.save_screenshot(str(shots / "proxy-page.png"))
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def compiles_while_one_dies(port, cert, instances, count=1000, victim=1):
    """`count` compilations from 16 clients; when a third are done, one
    instance is killed with SIGKILL. Returns the statuses."""
    context = ssl.create_default_context(cafile=str(cert))
    body = json.dumps({"source": HELLO})
    done, lock, killed = [0], threading.Lock(), threading.Event()
    local = threading.local()

    def one(_):
        for attempt in range(2):
            if getattr(local, "connection", None) is None:
                local.connection = Connection(NAME, port, context=context, timeout=60)
            try:
                local.connection.request("POST", "/api/compile", body, {"Content-Type": "application/json"})
                r = local.connection.getresponse()
                status = r.status if json.loads(r.read()).get("status") == 0 else -r.status
                break
            except (ConnectionError, http.client.HTTPException, ssl.SSLError):
                # nginx closed the kept-alive connection: the request never
                # reached it, so it is sent again (a browser does the same).
                local.connection.close()
                local.connection = None
                status = "connection lost"
        with lock:
            done[0] += 1
            if done[0] == count // 3 and not killed.is_set():
                killed.set()
                instances[victim].process.send_signal(signal.SIGKILL)
        return status

    with concurrent.futures.ThreadPoolExecutor(16) as pool:
        return list(pool.map(one, range(count)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--api-tests", required=True)
    parser.add_argument("--codemirror", required=True)
    parser.add_argument("--screenshots", required=True)
    args = parser.parse_args()
    shots = pathlib.Path(args.screenshots)
    shots.mkdir(parents=True, exist_ok=True)
    for tool, package in (("nginx", "nginx"), ("openssl", "openssl")):
        if not shutil.which(tool) and not os.path.exists(f"/usr/sbin/{tool}"):
            sys.exit(f"proxy_test: {tool} is missing: apt-get install {package}")
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"

    folder = pathlib.Path(tempfile.mkdtemp(prefix="tavo-play-proxy-"))
    folder.chmod(0o711)  # nginx's workers (nobody, as root) reach the page's copy, nothing else
    web = folder / "web"
    shutil.copytree(ROOT / "play" / "web", web)
    instances, proxy, failures = [], None, []
    try:
        cert, key, spki = certificate(folder)
        instances = [Instance(args.server, folder, i) for i in range(3)]
        https, plain = free_port(), free_port()
        conf = nginx_conf(folder, cert, key, web, args.codemirror.rstrip("/"), instances, https, plain)
        run([nginx, "-t", "-q", "-e", str(folder / "nginx-error.log"), "-c", str(conf)])
        proxy = subprocess.Popen([nginx, "-e", str(folder / "nginx-error.log"), "-c", str(conf), "-g",
                                  "daemon off;"])
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", https), 1).close()
                break
            except OSError:
                time.sleep(0.05)
        for name, step in (("the API table", lambda: api_table(args.api_tests, https, cert, instances)),
                           ("nginx's own answers", lambda: plain_checks(https, plain, cert)),
                           ("the page in Chromium", lambda: browser_smoke(https, spki, shots))):
            try:
                step()
                print(f"ok: {name}")
            except Exception as e:  # noqa: BLE001 (each step reports on its own)
                failures.append(f"{name}: {e}")
        statuses = compiles_while_one_dies(https, cert, instances)
        per_instance = [i.compilations() for i in instances]
        print(f"1,000 compilations: {dict((s, statuses.count(s)) for s in set(statuses))}; "
              f"per instance: {per_instance}")
        if statuses.count(200) != len(statuses):
            failures.append(f"compilations not answered 200: {[s for s in statuses if s != 200][:10]}")
        if min(per_instance) == 0:
            failures.append(f"an instance got no compilation: {per_instance}")
    finally:
        if proxy:
            proxy.send_signal(signal.SIGQUIT)
            try:
                proxy.wait(15)
            except subprocess.TimeoutExpired:
                proxy.kill()
        for index, instance in enumerate(instances):
            status, left = instance.stop()
            if index != 1 and (status != 0 or left):
                failures.append(f"instance {index} ended with status {status}, leaving {left}")
        if failures and (folder / "nginx-error.log").exists():
            print((folder / "nginx-error.log").read_text()[-3000:])
        shutil.rmtree(folder, ignore_errors=True)
    for failure in failures:
        print(f"FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
