#!/usr/bin/env python3
"""The web shop's pages in headless Chromium against a kopratu-server on loopback.

Walks what a player does in a browser: register, confirm through the mailed link, sign in, reset the
password through the mailed link, sign in with a social provider back to a loopback redirect, and checks
that a form post from elsewhere is refused. Saves a phone-size and a desktop-size screenshot of every page.
Exit code 0: passed, 1: failed, 77: skipped (no headless Chromium here).
"""
import argparse
import http.server
import json
import os
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

SKIP = 77
OPERATOR_TOKEN = "operator-" + secrets.token_hex(16)
SIZES = {"phone": (390, 844, True), "desktop": (1280, 800, False)}


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def free_port(kind):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """kopratu-server on free loopback ports with its own data folder; stopped by its PID."""

    def __init__(self, program, folder):
        self.http_port = free_port(socket.SOCK_STREAM)
        udp_port = free_port(socket.SOCK_DGRAM)
        config = os.path.join(folder, "cloud.json")
        with open(config, "w") as f:
            json.dump({"operatorToken": OPERATOR_TOKEN, "passwordHashStrength": "minimum",
                       "formSecret": secrets.token_urlsafe(32)}, f)
        self.log = open(os.path.join(folder, "server.log"), "w")
        self.process = subprocess.Popen(
            [program, "--host", "127.0.0.1", "--port", str(udp_port), "--http-port", str(self.http_port),
             "--data", os.path.join(folder, "data"), "--cloud-config", config],
            stdout=self.log, stderr=subprocess.STDOUT)
        self.base = "http://127.0.0.1:%d" % self.http_port
        deadline = time.monotonic() + 20
        while True:
            try:
                with urllib.request.urlopen(self.base + "/webshop/account", timeout=2) as r:
                    if r.status == 200:
                        return
            except (urllib.error.URLError, ConnectionError, OSError):
                pass
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise Failure("kopratu-server did not answer on %s" % self.base)
            time.sleep(0.1)

    def stop(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.kill(self.process.pid, signal.SIGKILL)
                self.process.wait(timeout=5)
        self.log.close()

    def latest_mail(self, to):
        req = urllib.request.Request(self.base + "/webshop/outbox?limit=20",
                                     headers={"Authorization": "Bearer " + OPERATOR_TOKEN})
        with urllib.request.urlopen(req, timeout=5) as r:
            mails = json.load(r)["mails"]
        mine = [m for m in mails if m["to"] == to]
        check(mine, "no mail to %s in the outbox" % to)
        return mine[0]

    def post_json(self, path, body, headers=None):
        req = urllib.request.Request(self.base + path, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json", **(headers or {})})
        try:
            with urllib.request.urlopen(req, timeout=5) as r:
                return r.status, json.load(r)
        except urllib.error.HTTPError as e:
            return e.code, json.load(e)

    def get_json(self, path, headers):
        req = urllib.request.Request(self.base + path, headers=headers)
        with urllib.request.urlopen(req, timeout=5) as r:
            return r.status, json.load(r)


class Redirect:
    """The game's loopback listener, as far as a browser sees it: records the address it was sent to. It also
    serves a page of another site with a form aimed at the web shop, to show a post from elsewhere fails."""

    def __init__(self, shop_base):
        self.arrived = None
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path.startswith("/callback"):
                    outer.arrived = self.path
                    body = b"<!DOCTYPE html><title>Back in the game</title><p>Back in the game.</p>"
                else:
                    body = ("<!DOCTYPE html><title>Other site</title><form method=post action='%s"
                            "/webshop/account/forgot-password'><input name=username value=rina_robber>"
                            "<button id=go>Win a prize</button></form>" % shop_base).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def start_browser(profile):
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError as e:
        return None, "python3-selenium is not installed (%s)" % e
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    driver_path = shutil.which("chromedriver")
    if not chromium or not driver_path:
        return None, "chromium or chromium-driver is not installed"
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for arg in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                "--user-data-dir=" + profile, "--window-size=1280,800"):
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to run as root with its sandbox
    try:
        driver = webdriver.Chrome(service=Service(executable_path=driver_path), options=options)
    except Exception as e:  # any failure to start means there is no usable headless Chromium here
        return None, "headless Chromium did not start: %s" % str(e).splitlines()[0]
    driver.set_page_load_timeout(20)
    return driver, None


class Walk:
    def __init__(self, driver, shop, shots):
        from selenium.webdriver.common.by import By
        self.By = By
        self.driver = driver
        self.shop = shop
        self.shots = shots
        self.count = 0
        self.saved = []

    def open(self, url):
        self.driver.get(url)

    def find(self, css):
        return self.driver.find_element(self.By.CSS_SELECTOR, css)

    def text(self):
        return self.find("body").text

    def expect(self, title, *texts):
        """The page's heading is `title` and it shows each of `texts`."""
        heading = self.find("h1").text
        check(heading == title, "expected the page '%s', got '%s' at %s" % (title, heading, self.driver.current_url))
        body = self.text()
        for t in texts:
            check(t in body, "the page '%s' does not show '%s':\n%s" % (title, t, body))

    def fill(self, **fields):
        for name, value in fields.items():
            box = self.find("input[name='%s']" % name)
            label = self.find("label[for='%s']" % box.get_attribute("id"))
            check(label.text, "the input %s has no label" % name)
            box.clear()
            box.send_keys(value)

    def submit(self):
        self.click("form button[type=submit]")

    def click(self, css):
        """Clicks and waits for the answer to replace the page: a loaded machine may take a while to hash a
        password, and reading the page before it is replaced would read the old one."""
        from selenium.webdriver.support import expected_conditions
        from selenium.webdriver.support.ui import WebDriverWait
        page = self.find("html")
        self.find(css).click()
        wait = WebDriverWait(self.driver, 20)
        wait.until(expected_conditions.staleness_of(page))
        wait.until(lambda d: d.execute_script("return document.readyState") == "complete")

    def shoot(self, name):
        """A screenshot at each size. The device metrics are emulated, not the window resized, so the page
        lays itself out as on a phone (viewport meta, touch) and a post's answer is shot without sending again."""
        self.count += 1
        for size, (width, height, mobile) in SIZES.items():
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                        {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})
            time.sleep(0.1)
            path = os.path.join(self.shots, "%02d-%s-%s.png" % (self.count, name, size))
            self.driver.save_screenshot(path)
            self.saved.append(path)
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def field_error(self, name):
        box = self.find("input[name='%s']" % name)
        check(box.get_attribute("aria-invalid") == "true", "the input %s is not marked invalid" % name)
        return self.find("#%s-error" % box.get_attribute("id")).text


def run(driver, shop, redirect, shots):
    w = Walk(driver, shop, shots)
    base = shop.base
    user, email, first, second = "rina_robber", "rina@example.com", "rina-secret-1", "rina-secret-2"

    # Registration, then the same user name again: the error sits at its field, the typed text stays.
    w.open(base + "/webshop/account")
    w.expect("Web shop account", "Sign in", "Create an account")
    w.shoot("account-home")
    w.open(base + "/webshop/account/register")
    w.expect("Create an account", "User name", "E-mail address", "Password")
    check(w.find("input[name=email]").get_attribute("type") == "email", "the e-mail input is not type=email")
    check(w.find("input[name=password]").get_attribute("autocomplete") == "new-password", "no new-password hint")
    w.shoot("register-form")
    w.fill(username=user, email=email, password=first)
    w.submit()
    w.expect("Check your mail", "Your account is created.", email)
    w.shoot("register-done")
    w.open(base + "/webshop/account/register")
    w.fill(username=user, email="other@example.com", password=first)
    w.submit()
    w.expect("Create an account")
    check("taken" in w.field_error("username"), "no message at the user name")
    check(w.find("input[name=email]").get_attribute("value") == "other@example.com", "the typed e-mail is lost")
    check(w.find("input[name=password]").get_attribute("value") == "", "the password came back")
    w.shoot("register-error")

    # Signing in before the confirmation is refused with the service's message.
    w.open(base + "/webshop/account/sign-in")
    w.fill(username=user, password=first)
    w.submit()
    w.expect("Sign in", "Confirm your e-mail address first")
    check(w.find("[role=alert]").is_displayed(), "the error is not shown")
    w.shoot("sign-in-not-confirmed")

    # The confirmation link from the outbox.
    mail = shop.latest_mail(email)
    check("confirm" in mail["subject"].lower() or "confirm" in mail["body"], "not a confirmation mail")
    w.open(mail["link"])
    w.expect("Account confirmed", "You can sign in now.")
    w.shoot("confirmed")
    w.open(mail["link"])
    w.expect("Confirmation failed", "not valid")
    w.shoot("confirm-link-used")

    # Sign-in, by user name and by e-mail.
    w.open(base + "/webshop/account/sign-in")
    check(w.find("input[name=password]").get_attribute("type") == "password", "the password is not hidden")
    w.shoot("sign-in-form")
    w.fill(username=user, password=first)
    w.submit()
    w.expect("Signed in", "You are signed in as %s." % user, email)
    w.shoot("signed-in")

    # Forgotten password: the mailed link opens a form that sets the new one.
    w.open(base + "/webshop/account/forgot-password")
    w.shoot("forgot-form")
    w.fill(username="nobody_at_all")
    w.submit()
    w.expect("Forgot your password?")
    check("no account" in w.field_error("username"), "no message for an unknown user")
    w.fill(username=user)
    w.submit()
    w.expect("Check your mail", "We sent you a link")
    w.shoot("forgot-sent")
    reset = shop.latest_mail(email)
    check("token=" in reset["link"], "the reset mail has no link")
    w.open(reset["link"])
    w.expect("Choose a new password", "New password")
    w.shoot("reset-form")
    w.fill(password=second)
    w.submit()
    w.expect("Password changed", "Your new password is set.")
    w.shoot("reset-done")
    w.open(reset["link"])
    w.expect("Reset failed", "not valid")

    w.open(base + "/webshop/account/sign-in")
    w.fill(username=email, password=first)
    w.submit()
    w.expect("Sign in")
    check(w.find("[role=alert]").text, "the old password got no message")
    w.shoot("sign-in-error")
    w.fill(username=email, password=second)
    w.submit()
    w.expect("Signed in", "You are signed in as %s." % user)

    # Social sign-in: the provider page hands a code back to the loopback redirect.
    callback = "http://127.0.0.1:%d/callback" % redirect.port
    w.open(base + "/webshop/social/Google/authorize?" +
           urllib.parse.urlencode({"redirect_uri": callback, "state": "st-4711"}))
    w.expect("Sign in with Google", "E-mail address Google reports")
    w.shoot("social-form")
    w.fill(email="fan@example.com")
    w.submit()
    deadline = time.monotonic() + 10
    while redirect.arrived is None and time.monotonic() < deadline:
        time.sleep(0.05)
    check(redirect.arrived is not None, "the browser did not come back to the redirect")
    query = urllib.parse.parse_qs(urllib.parse.urlparse(redirect.arrived).query)
    check(query.get("state") == ["st-4711"], "the state did not come back: %s" % redirect.arrived)
    check(query.get("code"), "no code came back: %s" % redirect.arrived)
    check("Back in the game" in w.text(), "the browser is not at the redirect page")
    status, token = shop.post_json("/webshop/token", {"code": query["code"][0], "redirect_uri": callback})
    check(status == 200, "the code was not exchanged: %s" % token)
    status, who = shop.get_json("/webshop/userinfo", {"Authorization": "Bearer " + token["access_token"]})
    check(who.get("email") == "fan@example.com" and who.get("provider") == "Google", "wrong identity: %s" % who)

    w.open(base + "/webshop/social/Google/authorize?" +
           urllib.parse.urlencode({"redirect_uri": "http://evil.example/cb", "state": "x"}))
    w.expect("Sign-in refused")
    w.shoot("social-refused")

    # A form on another site posting to the shop: refused, no mail sent.
    mails_before = shop.latest_mail(email)["id"]
    w.open("http://127.0.0.1:%d/other-site" % redirect.port)
    w.click("#go")
    w.expect("Forgot your password?", "This form has expired or was not sent from this site.")
    w.shoot("forged-post-refused")
    check(shop.latest_mail(email)["id"] == mails_before, "the forged post sent a mail")
    req = urllib.request.Request(base + "/webshop/account/register", method="POST",
                                 data=b"username=forger&email=forger%40example.com&password=forger-pass",
                                 headers={"Content-Type": "application/x-www-form-urlencoded"})
    try:
        urllib.request.urlopen(req, timeout=5)
        raise Failure("a post without its form token was accepted")
    except urllib.error.HTTPError as e:
        check(e.code == 403, "a post without its form token answered %d" % e.code)
    return w.saved


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--server", required=True, help="path of kopratu-server")
    parser.add_argument("--screenshots", required=True, help="folder for the screenshots")
    args = parser.parse_args()

    shutil.rmtree(args.screenshots, ignore_errors=True)
    os.makedirs(args.screenshots)
    folder = tempfile.mkdtemp(prefix="kop_web_")
    driver = shop = redirect = None
    try:
        driver, why = start_browser(os.path.join(folder, "chromium-profile"))
        if driver is None:
            print("SKIP: " + why)
            return SKIP
        shop = Server(args.server, folder)
        redirect = Redirect(shop.base)
        saved = run(driver, shop, redirect, args.screenshots)
        print("passed; %d screenshots in %s" % (len(saved), args.screenshots))
        return 0
    except Failure as e:
        print("FAILED: %s" % e)
        if driver is not None:
            driver.save_screenshot(os.path.join(args.screenshots, "failure.png"))
        if shop is not None:
            shop.log.flush()
            with open(shop.log.name) as f:
                sys.stdout.write("--- server log ---\n" + f.read()[-4000:])
        return 1
    finally:
        if driver is not None:
            driver.quit()
        if redirect is not None:
            redirect.stop()
        if shop is not None:
            shop.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
