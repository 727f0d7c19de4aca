-- The demo church's treasury, applied after demo-finance.sql (or to a demo
-- church kept from a version without it): since its first open month, a
-- bank account (opened with R$ 8.000,00, R$ 2.500,00 of them the building
-- fund's) where Pix and bills go, missions and building funds; the open
-- months' Pix tithes, bills by boleto and missions offerings as the treasurer
-- sets them on the screens, the Sunday's cash deposited, a missionary
-- supported, and an offering of the last closed month reversed in part.
SET @ovelio_login = 'INICIAL';
SET @primeiroAberto = COALESCE((SELECT LAST_DAY(MAX(`dtRef`)) + INTERVAL 1 DAY FROM `balancetesmensais`),
                               DATE_FORMAT(CURDATE() - INTERVAL 2 MONTH, '%Y-%m-01'));
SET @inicio = COALESCE((SELECT MIN(`dtRef`) FROM `balancetesmensais`), @primeiroAberto);

UPDATE `conta` SET `data_inicial` = @inicio WHERE `cod_conta` = 1 AND `saldo_inicial` = 0;
UPDATE `fundo` SET `data_inicial` = @inicio WHERE `cod_fundo` = 1 AND `saldo_inicial` = 0;
INSERT INTO `conta` (`cod_conta`, `nome`, `tipo`, `banco`, `agencia`, `numero`, `chave_pix`, `saldo_inicial`, `data_inicial`)
VALUES (2, 'Banco do Brasil C/C', 'CONTA CORRENTE', 'BANCO DO BRASIL', '1234-5', '67890-1',
        'tesouraria@igrejaesperanca.org.br', 8000.00, @primeiroAberto);
INSERT INTO `fundo` (`cod_fundo`, `nome`, `repassa`, `saldo_inicial`, `data_inicial`) VALUES
  (2, 'Missões', 0, 0.00, @primeiroAberto), (3, 'Construção', 0, 2500.00, @primeiroAberto);
UPDATE `forma_pagamento` SET `cod_conta` = 2 WHERE `cod_forma` IN (2, 3, 4, 5, 7);

UPDATE `dizimo` SET `cod_forma` = 2, `cod_conta` = 2 WHERE `data` >= @primeiroAberto AND MOD(`cod_mem`, 3) = 0;
UPDATE `despesa` SET `cod_forma` = 7, `cod_conta` = 2 WHERE `data` >= @primeiroAberto AND `finalidade` <> 'DOAÇÃO P/ MEMBRO';
UPDATE `ofertas` SET `cod_fundo` = 2 WHERE `data` >= @primeiroAberto AND `culto` = 'P/ MISSÕES';

INSERT INTO `transferencia` (`data`, `conta_origem`, `conta_destino`, `valor`, `descriminacao`, `sit`)
SELECT d.dia + INTERVAL 1 DAY, 1, 2, 1500.00, 'DEPÓSITO DAS OFERTAS DO DOMINGO', 'A'
FROM (SELECT @primeiroAberto + INTERVAL seq DAY AS dia FROM seq_0_to_92) AS d
WHERE DAYOFWEEK(d.dia) = 1 AND DAYOFMONTH(d.dia) <= 7 AND d.dia + INTERVAL 1 DAY <= CURDATE();
INSERT INTO `despesa` (`data`, `empresa`, `qtd`, `valorUn`, `despesa`, `descriminacao`, `finalidade`, `departamento`,
  `dataLancamento`, `sit`, `cod_forma`, `cod_conta`, `cod_fundo`)
SELECT d, 'AÇÃO SOCIAL', 1, 300.00, 300.00, 'SUSTENTO DO MISSIONÁRIO NA BAHIA', 'DOAÇÃO P/ MISSIONÁRIOS', 'MISSÕES', d, 'A',
  2, 2, 2
FROM (SELECT LEAST(@primeiroAberto + INTERVAL 9 DAY, CURDATE()) AS d) AS x;
INSERT INTO `ofertas` (`data`, `descriminacao`, `receita`, `culto`, `sit`, `cod_conta`, `cod_forma`, `cod_fundo`, `estorno_de`)
SELECT LEAST(@primeiroAberto + INTERVAL 3 DAY, CURDATE()), 'ESTORNO: VALOR DIGITADO A MAIOR', -35.00, `culto`, 'A',
  `cod_conta`, `cod_forma`, `cod_fundo`, `cod_oferta`
FROM `ofertas` WHERE `data` < @primeiroAberto AND `estorno_de` IS NULL ORDER BY `data` DESC, `cod_oferta` DESC LIMIT 1;
