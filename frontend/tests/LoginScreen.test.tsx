import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { SessionInfo } from "../src/native/types";
import { LoginScreen } from "../src/features/session/LoginScreen";
import { deferred, installBridge, type Deferred, type FakeBridge } from "./support/fakeBridge";

const SESSION: SessionInfo = {
  server_url: "https://ent.fr",
  user: { userId: "u1", username: "jdoe", firstName: "Jeanne", lastName: "Doe", type: "Student" },
};

let fake: FakeBridge;
let login: Deferred<SessionInfo>;
beforeEach(() => {
  login = deferred<SessionInfo>();
  fake = installBridge({ login: () => login.promise });
});

function renderLogin(serverUrl = "https://ent.fr", skin: string | null | undefined = undefined) {
  const props = { onEditServerUrl: vi.fn(), onLoggedIn: vi.fn() };
  render(<LoginScreen serverUrl={serverUrl} skin={skin} {...props} />);
  return { ...props, user: userEvent.setup() };
}

const identifier = () => screen.getByLabelText("Identifiant") as HTMLInputElement;
const password = () => screen.getByLabelText("Mot de passe") as HTMLInputElement;
const texts = () => [...document.querySelectorAll(".error")].map((el) => el.textContent);
const submit = () => screen.getByRole("button", { name: /Se connecter|Connexion…/ }) as HTMLButtonElement;

describe("LoginScreen", () => {
  it.each([
    ["https scheme dropped", "https://ent.fr/sub", "ent.fr/sub modifier"],
    ["http scheme dropped", "http://127.0.0.1:47801", "127.0.0.1:47801 modifier"],
    ["upper-case scheme kept", "HTTPS://ent.fr", "HTTPS://ent.fr modifier"],
    ["no address: the blank and the link only", "", " modifier"],
  ])("server line: %s", (_case, serverUrl, line) => {
    renderLogin(serverUrl);
    expect(document.querySelector(".server-line")!.textContent).toBe(line);
  });

  it("shows the platform's logo for the theme's skin and focuses the identifier", () => {
    renderLogin("https://ent.fr", "neo");
    expect(document.querySelector(".brand-logo")!.getAttribute("src")).toBe(
      "https://ent.fr/assets/themes/neo/img/illustrations/logo-dashboard.png",
    );
    expect(document.activeElement).toBe(identifier());
    expect(identifier().autocomplete).toBe("username");
    expect(password().autocomplete).toBe("current-password");
  });

  it("signs in with the texts exactly as typed, busy meanwhile", async () => {
    const { onLoggedIn, user } = renderLogin();
    await user.type(identifier(), " jdoe ");
    await user.click(submit());
    expect(fake.calls("login")).toEqual([{ serverUrl: "https://ent.fr", email: " jdoe ", password: "" }]);
    expect(submit().textContent).toBe("Connexion…");
    expect(submit().disabled).toBe(true);
    await act(async () => login.resolve(SESSION));
    expect(onLoggedIn).toHaveBeenCalledExactlyOnceWith(SESSION);
    expect(submit().textContent).toBe("Se connecter");
  });

  it("shows a refusal, keeps what was typed, and clears the message on the next try", async () => {
    const { onLoggedIn, user } = renderLogin();
    await user.type(identifier(), "jdoe");
    await user.type(password(), "secret{Enter}");
    await act(async () => login.reject("Identifiants invalides"));
    expect(screen.getByText("Identifiants invalides").className).toBe("error");
    expect(identifier().value).toBe("jdoe");
    expect(password().value).toBe("secret");
    expect(submit().disabled).toBe(false);

    login = deferred<SessionInfo>();
    await user.click(submit());
    expect(screen.queryByText("Identifiants invalides")).toBeNull();
    expect(onLoggedIn).not.toHaveBeenCalled();
  });

  it("says why it is shown on the error line until the next try, and takes a notice given while it is shown", async () => {
    const expired = "Votre session a expiré. Reconnectez-vous.";
    const props = { serverUrl: "https://ent.fr", onEditServerUrl: vi.fn(), onLoggedIn: vi.fn() };
    const user = userEvent.setup();
    const { rerender } = render(<LoginScreen {...props} notice={expired} />);
    expect(screen.getByText(expired).className).toBe("error");
    await user.type(identifier(), "jdoe");
    await user.click(submit());
    expect(screen.queryByText(expired)).toBeNull();
    await act(async () => login.reject("Identifiants invalides"));
    expect(texts()).toEqual(["Identifiants invalides"]);

    rerender(<LoginScreen {...props} notice={null} />);
    rerender(<LoginScreen {...props} notice={expired} />);
    expect(texts()).toEqual([expired]);
    expect(identifier().value).toBe("jdoe");
  });

  it("lets the user leave with \"modifier\" while signing in; a late success still counts", async () => {
    const { onEditServerUrl, onLoggedIn, user } = renderLogin();
    await user.click(submit());
    await user.click(screen.getByRole("button", { name: "modifier" }));
    expect(onEditServerUrl).toHaveBeenCalledTimes(1);
    await act(async () => login.resolve(SESSION));
    expect(onLoggedIn).toHaveBeenCalledWith(SESSION);
  });
});
